#pragma once
// The one routine that draws a page of the fare chart, and the files made with it: PDF (a page per
// page, text as text with the Japanese face embedded), SVG (the whole chart on one drawing, text as
// text) and PNG (a picture per page).
#include "chart/farechart.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;

namespace kz::chart {

// The title the chart carries when the user gives none.
QString defaultTitle(const QString &route, FareKind kind);

// Draws page `page` of the layout with the painter's unit one point, from the page's top-left corner.
void paintPage(QPainter &p, const ChartData &d, const ChartLayout &l, const ChartOptions &o, int page);

QByteArray chartPdf(const ChartData &d, const ChartLayout &l, const ChartOptions &o);
QByteArray chartSvg(const ChartData &d, const ChartOptions &o);
QImage pageImage(const ChartData &d, const ChartLayout &l, const ChartOptions &o, int page, double dpi);

enum class Format { Pdf, Svg, Png, Unknown };
Format formatOf(const QString &path);

// The files a PNG chart of `pages` pages is written to: the path itself for the first page, then
// "name-2.png", "name-3.png" ...
QStringList pngPaths(const QString &path, int pages);

// Writes the chart in the format of the path's suffix through the safe writer. False with the
// reason (Japanese, naming the file) in *error; *written lists the files made.
bool writeChart(const ChartData &d, const ChartOptions &o, const QString &path, QString *error,
                QStringList *written = nullptr);

} // namespace kz::chart
