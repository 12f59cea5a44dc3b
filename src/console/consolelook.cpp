#include "console/consolelook.h"

#include "console/boxlabel.h"
#include "console/digitlist.h"
#include "console/flatbutton.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kz::consolelook {

QFont mkFont(const QString &family, double pt, bool bold)
{
    QFont f = installedFont(family);
    f.setPointSizeF(pt);
    f.setBold(bold);
    // The IPA fonts' hinting (the auto-hinter's analysis of a face of twelve thousand glyphs and
    // each glyph fitted to the pixel rows) was a tenth of the start; drawn smooth, the console's
    // captions look the same at these sizes.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QPalette desktopPalette()
{
    QPalette pal = QApplication::palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            if (role == QPalette::NoRole) continue;
            pal.setBrush(group, role, pal.brush(group, role));
        }
    readableWhenDisabled(pal);
    return pal;
}

void readableWhenDisabled(QPalette &pal)
{
    // The caption of a disabled plain button at 5 : 1 against the desktop's light button face,
    // whatever the desktop's own disabled grey.
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, QColor(0x48, 0x48, 0x48));
}

void blackBackground(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QLabel *label(QWidget *parent, const QString &text, const QRect &r, const LabelLook &look, Qt::Alignment align)
{
    QLabel *l = look.border.isValid() ? new BoxLabel(look.border, parent) : new QLabel(parent);
    l->setText(text);
    l->setGeometry(r);
    QPalette pal = l->palette();
    if (look.text.isValid()) pal.setColor(QPalette::WindowText, look.text);
    if (look.background.isValid()) {
        pal.setColor(QPalette::Window, look.background);
        l->setAutoFillBackground(true);
    }
    l->setPalette(pal);
    if (look.rightPadding) {
        QMargins m = l->contentsMargins();
        m.setRight(m.right() + look.rightPadding);
        l->setContentsMargins(m);
    }
    l->setAlignment(align);
    return l;
}

QPushButton *button(QWidget *parent, const QString &text, const QRect &r)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::TabFocus);
    QPalette pal = b->palette();
    readableWhenDisabled(pal);
    b->setPalette(pal);
    return b;
}

FlatButton *button(QWidget *parent, const QString &text, const QRect &r, const FlatButtonColours &colours)
{
    auto *b = new FlatButton(text, colours, parent);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

DigitList *digitList(QWidget *parent, const QRect &r)
{
    auto *l = new DigitList(parent);
    l->setGeometry(r);
    // Made after the start (with their frame), the lists keep the fonts' hinting.
    QFont font = mkFont(kFontGothic, 12.75);
    font.setHintingPreference(QFont::PreferDefaultHinting);
    l->setFont(font);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setLineWidth(1);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::WindowText, rgb("#808080")); // the plain box is drawn in it
    pal.setColor(QPalette::Highlight, rgb("#000080"));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    l->setPalette(pal);
    for (int d = 0; d <= 9; ++d) {
        auto *item = new QListWidgetItem(QString::number(d), l);
        item->setSizeHint(QSize(r.width(), r.height() - 2));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    l->setToolTip(QStringLiteral("ホイールで数字を選んでクリック"));
    return l;
}

} // namespace kz::consolelook
