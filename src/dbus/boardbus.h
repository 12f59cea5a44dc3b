#pragma once
// The names of the board's service on the session bus, shared by the service and its clients.
#include <QString>

namespace kz::bus {

inline const QString kService = QStringLiteral("jp.kazami.Board1");
inline const QString kPath = QStringLiteral("/jp/kazami/Board");
inline const QString kInterface = QStringLiteral("jp.kazami.Board1");

// The errors a method answers with; each carries a Japanese message that says why.
namespace error {
// The console's button is disabled now (no route yet, display clear, announcements not ready).
inline const QString kDisabled = QStringLiteral("jp.kazami.Board1.Error.Disabled");
// The console takes no input now: the lamp test, a sound that is waited for, a dialog.
inline const QString kBusy = QStringLiteral("jp.kazami.Board1.Error.Busy");
// Forward at the route's last stop, Back at its first: the board stays where it is.
inline const QString kEndOfRoute = QStringLiteral("jp.kazami.Board1.Error.EndOfRoute");
// The procedure ran and failed, with the message the console showed.
inline const QString kFailed = QStringLiteral("jp.kazami.Board1.Error.Failed");
inline const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
} // namespace error

// A route as the keypad takes it: one to five digits, leading zeros kept.
bool isRouteText(const QString &route);
constexpr int kMaxSection = 999; // three keypad digits; the route setting limits it to 300

} // namespace kz::bus
