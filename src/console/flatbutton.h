#pragma once
// A push button drawn flat in its own colours: a face, a 1px border and, pressed in, a 2px sunken
// bevel. The console's buttons look the same on every desktop style this way.
#include <QColor>
#include <QPushButton>

class QPainter;

namespace kz {

struct FlatButtonColours {
    QColor face;
    QColor text;          // invalid: the palette's button text
    QColor border;
    QColor pressedFace;   // invalid: the face stays
    QColor disabledFace;  // invalid: the face stays
    QColor disabledText;  // invalid: the text colour stays
    QColor checkedFace;   // invalid: a checked button looks unchecked
    QColor checkedText;   // invalid: the text colour stays
    QColor checkedBevel;  // the sunken bevel's dark side; its light side is a lighter shade
};

class FlatButton : public QPushButton {
public:
    FlatButton(const QString &text, const FlatButtonColours &colours, QWidget *parent = nullptr);

    const FlatButtonColours &colours() const { return m_colours; }
    // A check box's square before the caption, ticked while the button is checked: for a
    // switch whose state must read as plainly as a check box's.
    void setCheckIndicator(bool on);
    bool hasCheckIndicator() const { return m_indicator; }
    QRect indicatorRect() const;
    // The keyboard focus drawn as a 2px frame of this colour inside `area` (a shaped button's
    // visible part) instead of the desktop style's, which a shape may cut off.
    void setFocusFrame(const QColor &colour, const QRect &area);
    // The face and text colours as drawn in the button's present state.
    QColor currentFace() const;
    QColor currentText() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool showsChecked() const;
    void drawIndicator(QPainter &p) const;

    FlatButtonColours m_colours;
    bool m_indicator = false;
    QColor m_focusColour;
    QRect m_focusArea;
};

// A 2px sunken bevel inside r: the top and left in dark, the bottom and right in its lighter shade.
void drawSunkenBevel(QPainter &p, const QRect &r, const QColor &dark);

} // namespace kz
