#pragma once
// Small widgets for the options dialog, which is laid out at fixed positions: buttons whose captions
// wrap inside their box as the dialog's designed captions expect, check and option buttons that wrap
// (or leave room for a list placed over a gap in the caption), and colour buttons.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <type_traits>

class QLabel;

#include "platform/twips.h"

namespace kz::dlg {

// Pixels for a designed twip value.
using twips::toPixels;
inline int px(int t) { return twips::toPixels(t); }

// Point sizes tried, largest first, when a caption does not fit its box.
constexpr double kBaseFontPt = 9.0;
constexpr double kSmallestFontPt = 6.5;

// A push button whose caption wraps over several lines.
class WrapButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    bool captionFits(const QFont &font) const;
    QRect captionExtent(const QFont &font) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRect textArea() const;
};

// Check box or option button whose caption wraps inside its box. Gaps: the x ranges (in the
// button's own pixels) that lists placed over the caption cover; each run of blanks in the caption
// moves the text after it past the next gap, so the caption reads around the lists.
template <typename Base>
class CaptionButton : public Base {
    static_assert(std::is_same_v<Base, QCheckBox> || std::is_same_v<Base, QRadioButton>);

public:
    using Base::Base;
    void setGaps(QList<QPair<int, int>> gaps)
    {
        m_gaps = std::move(gaps);
        this->update();
    }
    bool captionFits(const QFont &font) const;
    QList<QRect> captionRects(const QFont &font) const;

protected:
    void paintEvent(QPaintEvent *) override;
    // The whole box answers a click, as the dialog's designed controls do.
    bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }

private:
    QRect indicatorRect() const;
    QRect textArea() const;
    // Text runs and their x positions for the caption around the gaps; false when they collide.
    bool layoutRuns(const QFont &font, QList<QPair<QString, int>> *runs) const;
    QList<QPair<int, int>> m_gaps;
};

using CheckButton = CaptionButton<QCheckBox>;
using OptionButton = CaptionButton<QRadioButton>;

// A colour button: a raised face filled with its colour, no caption.
class ColourButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    quint32 colour() const { return m_colour; }
    void setColour(quint32 bgr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    quint32 m_colour = 0;
};

// A frame drawn as the dialog's frames are: an etched line whose top runs through the middle of
// the caption, so that controls placed just under the caption stay clear of the line.
class Frame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    QRect titleRect(const QFont &font) const;

protected:
    void paintEvent(QPaintEvent *) override;
};

// Where a control's caption lies, in the control's own pixels, when drawn in font (none when the
// control has no caption).
QList<QRect> captionRects(const QWidget *w, const QFont &font);
// True when the caption fits its box in font and no control lying over it hides any of it. A
// control may name, in its property "kzCoveredBy" (a string list), siblings designed to lie over
// blank parts of its caption.
bool captionClear(const QWidget *w, const QFont &font);
// Shrinks a caption's font in half points from the base size until the caption is clear.
void fitCaption(QWidget *w);

} // namespace kz::dlg
