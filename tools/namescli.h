#pragma once
// kazami-fare names: what the LCD board shows of a route's stops, for proofreading before a ride.
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

namespace kz::faretool {

QString namesHelp();

// A stop's reading where the names file has none (the board's speech reader); empty when unknown.
using ReadingSource = std::function<QString(const QString &name)>;

// args: the command's arguments. readings null: the speech reader's spelled reading, as the board.
int namesCommand(const QStringList &args, QIODevice &out, QIODevice &err, ReadingSource readings = nullptr);

} // namespace kz::faretool
