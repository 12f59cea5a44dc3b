/*
 * Tests each character against ASCII 0 to 9, so full-width digits, which QChar::isDigit accepts,
 * are refused.
 */
#include "dbus/boardbus.h"

namespace kz::bus {

bool isRouteText(const QString &route)
{
    if (route.isEmpty() || route.size() > 5) return false;
    for (QChar c : route)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace kz::bus
