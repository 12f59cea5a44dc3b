#pragma once
// kazami-fare chart: the route's fare chart drawn to PDF, SVG or PNG. Needs a QGuiApplication.
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace kz::faretool {

QString chartHelp();
int chartCommand(const QStringList &args, QIODevice &out, QIODevice &err);

// The commands that draw, for which main() makes a QGuiApplication first.
inline bool needsGui(const QStringList &args)
{
    return !args.isEmpty() && (args.first() == QLatin1String("chart") ||
                               (args.first() == QLatin1String("import-gtfs") && args.contains(QLatin1String("--charts"))));
}

} // namespace kz::faretool
