/*
 * Hands both requests to Qt, and drops a move when the widget has no window handle of its own.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace kz {

void QtDesktop::startSystemMove(QWidget &window)
{
    if (QWindow *w = window.windowHandle()) w->startSystemMove();
}

void QtDesktop::openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace kz
