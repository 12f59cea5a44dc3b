#pragma once
// The demo's settings: the options of a fresh start with the fare folder, the announcement folder,
// the sounds and the ticket plug-in pointing at a demo folder. Used by the build (build/demo/demo.in4) and by
// `kazami --demo`, which makes the file on first use.
#include <QByteArray>
#include <QString>

namespace kz::demo {

// The option records (records 1 to 6 only, so the windows take their start-up places).
QByteArray settingsBytes(const QString &demoFolder);

// Where the demo's settings live: demo.in4 in the demo folder when that is the build's demo/ beside
// the executable, otherwise demo.in4 in the configuration folder (an installed demo is never written).
QString settingsPath(const QString &demoFolder, const QString &exeFolder, const QString &configFolder);

// Makes file with the demo's options unless it exists and its fare folder is still there (a user's
// changes to the demo stay; a file left by a demo that has moved is made anew). Creates the file's
// folder. Returns false with *error set when the file cannot be written.
bool prepare(const QString &demoFolder, const QString &file, QString *error);

} // namespace kz::demo
