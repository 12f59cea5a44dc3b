#pragma once
// Window and control positions are designed and stored in twips, 15 to a pixel at 96 dots per inch.
#include <QRect>

#include <limits>

namespace kz::twips {

constexpr int kPerPixel = 15;

// Pixels for a twip value, rounded to the nearest pixel (halves away from zero).
constexpr int toPixels(qint64 twips)
{
    return static_cast<int>(twips >= 0 ? (twips + kPerPixel / 2) / kPerPixel : -((-twips + kPerPixel / 2) / kPerPixel));
}

// Twips for a pixel value, computed wide and kept within the 32-bit field that stores it.
constexpr qint32 fromPixels(qint64 pixels)
{
    const qint64 t = pixels * kPerPixel;
    if (t > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint32>::max();
    if (t < std::numeric_limits<qint32>::min()) return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(t);
}

// A designed rectangle in pixels.
constexpr QRect toPixels(int x, int y, int w, int h)
{
    return QRect(toPixels(x), toPixels(y), toPixels(w), toPixels(h));
}

} // namespace kz::twips
