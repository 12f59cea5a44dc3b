#pragma once
// Ticket plug-ins written for the tests, as text.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

namespace kztest {

// Pixels darker than mid-grey inside the rectangle.
inline int ink(const QImage &image, const QRect &area)
{
    int n = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

// A plug-in with the given [ticket] fields and elements; the companies one per line.
inline QByteArray pluginText(const QByteArray &ticket, const QByteArray &elements = {},
                             const QByteArray &companies = {}, const QByteArray &comment = {})
{
    QByteArray s = "format = kazami-ticket 1\n[ticket]\n" + ticket + "\n";
    if (!comment.isEmpty()) s += "[comment]\n" + comment + "\n";
    if (!companies.isEmpty()) s += "[companies]\n" + companies + "\n";
    return s + elements;
}

// White ticket 200 x 80 with the stop name at (10,10) 120 x 20 and the number at (140,10) 50 x 60.
inline QByteArray stopAndNumber()
{
    return pluginText("width = 200\nheight = 80\nstop = 1\n",
                      "[text]\nx = 10\ny = 10\nw = 120\nh = 20\ntext = {stop}\nsize = 16\n"
                      "[number]\nx = 140\ny = 10\nw = 50\nh = 60\n",
                      "一番交通\n二番交通\n");
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace kztest
