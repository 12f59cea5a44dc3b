#include "app/application.h"

#include "platform/kzerror.h"
#include "platform/msgbox.h"

#include <new>

namespace kz {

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
