#include "app/application.h"

#include "platform/kzerror.h"
#include "platform/msgbox.h"

#include <new>

namespace kz {

void prepareEnvironment()
{
    // Window placement is part of the board's behaviour; Wayland does not let a program place its
    // windows, so prefer X11 (XWayland) unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The stop-name strip repaints a small band up to fifty times a second. Over X11 shared
    // memory every such frame waits for the server's completion event (two thread wake-ups);
    // sent plainly it costs a third less processor. The user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

void KazamiApplication::report(int number, const QString &description)
{
    if (m_boxes) (*m_boxes)(errorText(number, description), QString(), MbIcon::Critical);
}

bool KazamiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const KzError &e) {
        report(e.number(), e.description());
    } catch (const std::bad_alloc &) {
        report(err::OutOfMemory, KzError::standardDescription(err::OutOfMemory));
    } catch (const std::exception &e) {
        report(err::Internal, QString::fromLocal8Bit(e.what()));
    }
    return true;
}

} // namespace kz
