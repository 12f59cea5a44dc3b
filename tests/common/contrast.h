#pragma once
// Contrast as the accessibility guidelines define it: (L1 + 0.05) / (L2 + 0.05) of the relative
// luminances, 1 to 21; 4.5 is the least for text.
#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace kztest {

inline double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against face of any pixel in area of image: that of the text's ink.
inline double inkContrast(const QImage &image, const QColor &face, QRect area = QRect())
{
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), face));
    return best;
}

} // namespace kztest
