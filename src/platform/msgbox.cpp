#include "platform/msgbox.h"

#include "platform/appinfo.h"

#include <QMessageBox>

namespace kz {
namespace {

MessageBoxHandler &handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

MbResult showReal(const MessageBoxRequest &r)
{
    QMessageBox box(r.parent);
    box.setWindowTitle(r.title);
    box.setText(r.text);
    switch (r.icon) {
    case MbIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MbIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MbIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MbIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MbIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    if (r.buttons == MbButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setButtonText(QMessageBox::Yes, QStringLiteral("はい(&Y)"));
        box.setButtonText(QMessageBox::No, QStringLiteral("いいえ(&N)"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    int answer = box.exec();
    if (r.buttons == MbButtons::YesNo) return answer == QMessageBox::Yes ? MbResult::Yes : MbResult::No;
    return MbResult::Ok;
}

} // namespace

MbResult messageBox(const QString &text, const QString &title, MbIcon icon, MbButtons buttons, QWidget *parent)
{
    MessageBoxRequest r{parent, text, title.isEmpty() ? app::kTitle : title, icon, buttons};
    if (handlerSlot()) return handlerSlot()(r);
    return showReal(r);
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}

} // namespace kz
