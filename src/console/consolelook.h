#pragma once
// The console's look, shared by its parts: the designed twips, colours by name, fonts, the
// palettes that stand in for style sheets, and the makers of its labels, buttons and digit lists.
#include "platform/twips.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kz {

class DigitList;
class FlatButton;
struct FlatButtonColours;

namespace consolelook {

// Positions are designed in twips, 15 to a pixel.
inline int px(int t) { return twips::toPixels(t); }
inline QRect tw(int x, int y, int w, int h) { return twips::toPixels(x, y, w, h); }

inline QColor rgb(const char *name) { return QColor(QLatin1String(name)); }
QFont mkFont(const QString &family, double pt, bool bold = false);

// The application's palette with every colour fixed, so that nothing of the parent's comes through.
QPalette desktopPalette();
// Disabled captions readable on a light face (5 : 1).
void readableWhenDisabled(QPalette &pal);
// A style sheet background would reach every child; the palette stays with the frame.
void blackBackground(QWidget *w);

// A label's colours; an invalid background leaves the parent's showing, an invalid border draws none.
struct LabelLook {
    QColor text;
    QColor background;
    QColor border;
    int rightPadding = 0;
};

QLabel *label(QWidget *parent, const QString &text, const QRect &r, const LabelLook &look,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
QPushButton *button(QWidget *parent, const QString &text, const QRect &r);
FlatButton *button(QWidget *parent, const QString &text, const QRect &r, const FlatButtonColours &colours);
// A digit list: one item tall, scrolled by the wheel or the arrow keys, chosen by a click.
DigitList *digitList(QWidget *parent, const QRect &r);

} // namespace consolelook
} // namespace kz
