// The message box port's call, apart from the real boxes: code on Qt Core alone (the fare
// operation) asks through it without linking widgets.
#include "platform/msgbox.h"

#include "platform/appinfo.h"

namespace kz {

MbResult MessageBoxes::operator()(const QString &text, const QString &title, MbIcon icon, MbButtons buttons,
                                  QWidget *parent)
{
    return show(MessageBoxRequest{parent, text, title.isEmpty() ? appinfo::kTitle : title, icon, buttons});
}

} // namespace kz
