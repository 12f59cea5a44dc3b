#pragma once
// kazami-ticket: checks a ticket plug-in and draws the ticket it describes, for plug-in authors.
#include <QIODevice>
#include <QStringList>

namespace kz::tickettool {

// Runs the command line (without the program's name). 0 success, 1 a plug-in that is not valid or
// an output that cannot be written, 2 a usage error. Needs a QGuiApplication for its fonts.
int run(const QStringList &args, QIODevice &out, QIODevice &err);

} // namespace kz::tickettool
