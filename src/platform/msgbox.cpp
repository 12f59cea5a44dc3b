#include "platform/msgbox.h"

#include "platform/appinfo.h"
#include "platform/boxtext.h"

#include <QLabel>

#include <QMessageBox>
#include <QPushButton>

namespace kz {

MbResult QtMessageBoxes::show(const MessageBoxRequest &r)
{
    QMessageBox box(r.parent);
    box.setWindowTitle(r.title);
    // One Japanese face for the text and the buttons; the lines broken here, none left with one
    // or two characters (the texts keep the CR LF line ends of the board's messages).
    const QFont font = boxFont();
    box.setFont(font);
    box.setTextFormat(Qt::PlainText);
    box.setText(wrapForBox(r.text, font, boxLineWidth(font)));
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) label->setFont(font);
    switch (r.icon) {
    case MbIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MbIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MbIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MbIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MbIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    QPushButton *yes = nullptr;
    if (r.buttons == MbButtons::YesNo) {
        yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.exec();
    if (r.buttons == MbButtons::YesNo) return box.clickedButton() == yes ? MbResult::Yes : MbResult::No;
    return MbResult::Ok;
}

bool askToQuit(MessageBoxes &boxes, QWidget *parent)
{
    return boxes(QStringLiteral("カザミを終了しますか？"), QStringLiteral("カザミの終了確認"), MbIcon::Question,
                 MbButtons::YesNo, parent) == MbResult::Yes;
}

} // namespace kz
