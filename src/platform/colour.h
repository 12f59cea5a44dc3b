#pragma once
#include <QColor>

namespace kz {

// Colours are stored as 0x00BBGGRR (red in the low byte), as the settings file keeps them.
inline QColor fromBgr(quint32 c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

inline quint32 toBgr(const QColor &c)
{
    return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) |
           (static_cast<quint32>(c.blue()) << 16);
}

} // namespace kz
