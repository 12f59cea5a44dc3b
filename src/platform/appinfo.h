#pragma once
#include <QString>
#include <QStringList>

namespace kz::appinfo {

// Title used on message boxes that name none.
inline const QString kTitle = QStringLiteral("カザミ");

int versionMajor();
int versionMinor();
int versionRevision();
QString versionText(); // "4.0.0"

// Folder of the running executable, without a trailing separator.
QString exeFolder();
// File name of the executable without folder and extension.
QString exeBaseName();

// The user's configuration folder of the program: $XDG_CONFIG_HOME/kazami (~/.config/kazami).
QString configFolder();

// The demo folder the running program uses: demo/ beside the executable (a build folder), else the
// installed share/kazami/demo/ relative to it; empty when neither holds the demo's fare data.
QString demoFolder();
// The two places demoFolder() looks, in its order.
QStringList demoFolderCandidates();

// Keeps Qt's notes that tell the user nothing off the terminal (a missing XDG_RUNTIME_DIR, which Qt
// works around itself); every other message goes where it went.
void quietQtNotes();

// Appends "/" to a non-empty folder text that does not end in one; an empty text stays empty.
QString withTrailingSlash(const QString &folder);

} // namespace kz::appinfo
