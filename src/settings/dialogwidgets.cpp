/*
 * Draws dialog controls whose captions wrap or run around lists, and finds the font size at which
 * each caption can be read. fitCaption tries sizes and asks captionClear about each one; that
 * first tests the control's own box, then compares the caption's rectangles with the siblings
 * lying above it. Both tests rest on the measuring methods of the widgets, which use the same text
 * areas and wrapping as their paintEvent, so drawing and measuring have to change together.
 * Captions, gaps, geometry and siblings must be in place before fitCaption runs, as nothing here
 * repeats the fitting later.
 */
#include "settings/dialogwidgets.h"

#include "platform/colour.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kz::dlg {

namespace {

// The ideographic space U+3000 counts as well as the ASCII space, since Japanese captions may
// leave room with either.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x3000);
}

// The caption split into runs of blanks and runs of text, in order.
QList<QPair<QString, bool>> splitRuns(const QString &text)
{
    // Neighbouring runs always differ in kind: "AB  C" gives "AB", two blanks, "C". Mixed blanks
    // in a row form one run and so use up one gap.
    QList<QPair<QString, bool>> runs; // (run, is blank)
    for (QChar c : text) {
        const bool blank = isBlank(c);
        if (runs.isEmpty() || runs.last().second != blank) runs.append({QString(), blank});
        runs.last().first += c;
    }
    return runs;
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

// ---- WrapButton

QRect WrapButton::textArea() const
{
    // The margins keep the caption off the bevel: a button of 80 x 24 leaves 74 x 20 for text.
    return rect().adjusted(3, 2, -3, -2);
}

QRect WrapButton::captionExtent(const QFont &font) const
{
    if (text().isEmpty()) return QRect();
    // The result may be larger than the text area, which is how captionFits notices an overflow.
    return QFontMetrics(font).boundingRect(textArea(), Qt::AlignCenter | Qt::TextWordWrap, text());
}

bool WrapButton::captionFits(const QFont &font) const
{
    const QRect area = textArea();
    const QRect b = captionExtent(font);
    return b.width() <= area.width() && b.height() <= area.height();
}

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // With the text emptied the style draws only the button itself; the caption follows separately
    // because it has to wrap.
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect area = textArea();
    // The caption moves with the pressed face by the style's own shift.
    if (isDown() || isChecked())
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    style()->drawItemText(&p, area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
}

// ---- CaptionButton

template <typename Base>
QRect CaptionButton<Base>::indicatorRect() const
{
    QStyleOptionButton opt;
    this->initStyleOption(&opt);
    constexpr bool radio = std::is_same_v<Base, QRadioButton>;
    return this->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                         &opt, this);
}

template <typename Base>
QRect CaptionButton<Base>::textArea() const
{
    constexpr bool radio = std::is_same_v<Base, QRadioButton>;
    const int spacing = this->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                         : QStyle::PM_CheckBoxLabelSpacing,
                                                   nullptr, this);
    QRect r = this->rect();
    // Only the left edge moves. An indicator ending at pixel 12 with a spacing of 6 starts the
    // text at 19.
    r.setLeft(indicatorRect().right() + 1 + spacing);
    return r;
}

// Places the runs on one line from left to right. Gaps are taken in list order, one for each blank
// run, so they must be stored from left to right. Positions are handed out even when the result is
// false, so paintEvent can still draw a caption that collides.
template <typename Base>
bool CaptionButton<Base>::layoutRuns(const QFont &font, QList<QPair<QString, int>> *runs) const
{
    const QFontMetrics fm(font);
    const QRect area = textArea();
    int x = area.left();
    qsizetype gap = 0;
    bool ok = true;
    for (const auto &[run, blank] : splitRuns(this->text())) {
        if (blank) {
            // This natural width counts only when no gap is left; otherwise the next statement
            // replaces x.
            x += fm.horizontalAdvance(run);
            // The text after a blank run resumes just right of the list that covers the run.
            if (gap < m_gaps.size()) x = m_gaps[gap++].second + 3;
            continue;
        }
        const int w = fm.horizontalAdvance(run);
        // Every gap is tested, not just the next one. With a gap of 50 to 110, a run at 20 that is
        // 24 wide ends at 44 and passes; one 40 wide ends at 60 and collides.
        for (const auto &[left, right] : m_gaps)
            if (x < right && x + w > left) ok = false;
        if (runs) runs->append({run, x});
        x += w;
    }
    // x is now one past the last pixel used, while right() is the last pixel inside, hence the 1.
    return ok && x <= area.right() + 1;
}

template <typename Base>
QList<QRect> CaptionButton<Base>::captionRects(const QFont &font) const
{
    const QFontMetrics fm(font);
    const QRect area = textArea();
    if (this->text().isEmpty()) return {};
    // Without gaps the caption is one wrapped block; with gaps there is a rectangle for each text
    // run and no wrapping.
    if (m_gaps.isEmpty()) return {fm.boundingRect(area, kTextFlags, this->text())};
    QList<QPair<QString, int>> runs;
    layoutRuns(font, &runs);
    QList<QRect> rects;
    for (const auto &[run, x] : runs)
        rects << fm.boundingRect(QRect(x, area.top(), fm.horizontalAdvance(run) + 1, area.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, run);
    return rects;
}

template <typename Base>
bool CaptionButton<Base>::captionFits(const QFont &font) const
{
    const QFontMetrics fm(font);
    const QRect area = textArea();
    // A caption with gaps stays on one line, so a single line height is enough to test.
    if (!m_gaps.isEmpty()) return layoutRuns(font, nullptr) && fm.height() <= area.height() + 1;
    // An empty caption has no rectangles; value(0) then gives an empty one, which fits.
    const QRect b = captionRects(font).value(0);
    return b.width() <= area.width() && b.height() <= area.height() + 1;
}

template <typename Base>
void CaptionButton<Base>::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    this->initStyleOption(&opt);
    constexpr bool radio = std::is_same_v<Base, QRadioButton>;
    QStyleOptionButton indicator = opt;
    indicator.rect = indicatorRect();
    p.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, indicator);

    const QRect area = textArea();
    // Collects the area the text really takes, so that the focus frame surrounds the words and not
    // the whole box. It stays invalid for an empty caption, which then gets no frame.
    QRect used;
    if (m_gaps.isEmpty()) {
        this->style()->drawItemText(&p, area, kTextFlags, opt.palette, this->isEnabled(), this->text(),
                                    QPalette::WindowText);
        used = p.fontMetrics().boundingRect(area, kTextFlags, this->text());
    } else {
        QList<QPair<QString, int>> runs;
        layoutRuns(this->font(), &runs);
        for (const auto &[run, x] : runs) {
            const QRect r(x, area.top(), p.fontMetrics().horizontalAdvance(run) + 1, area.height());
            this->style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter, opt.palette, this->isEnabled(),
                                        run, QPalette::WindowText);
            used = used.united(p.fontMetrics().boundingRect(r, Qt::AlignLeft | Qt::AlignVCenter, run));
        }
    }
    if (this->hasFocus() && used.isValid()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = used.adjusted(-1, 0, 1, 0).intersected(this->rect());
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// The member templates are defined only in this source file, so both forms are instantiated here
// for other sources to link against. This has to come after the definitions above.
template class CaptionButton<QCheckBox>;
template class CaptionButton<QRadioButton>;

// ---- ColourButton

void ColourButton::setColour(quint32 bgr)
{
    if (m_colour == bgr) return;
    m_colour = bgr;
    update();
}

void ColourButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    // The rim of 3 pixels leaves the bevel visible and gives the focus frame, one pixel outside
    // the face, a place.
    QRect face = rect().adjusted(3, 3, -3, -3);
    if (isDown()) face.translate(1, 1);
    p.fillRect(face, fromBgr(m_colour));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = face.adjusted(-1, -1, 1, 1);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// ---- Frame

QRect Frame::titleRect(const QFont &font) const
{
    if (title().isEmpty()) return QRect();
    const QFontMetrics fm(font);
    // The 4 extra pixels leave 2 on each side of the centred title, where the line is interrupted.
    return QRect(8, 0, fm.horizontalAdvance(title()) + 4, fm.height());
}

void Frame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect caption = titleRect(font());
    const int top = caption.isEmpty() ? 0 : caption.height() / 2;
    // drawRect with a thin pen covers one pixel more than the rectangle's width and height. In a
    // frame 100 wide the grey line spans columns 0 to 98 and the white one 1 to 99, so both stay
    // inside.
    const QRect r = rect().adjusted(0, top, -1, -1);
    p.setPen(fromBgr(0x808080));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawRect(r.adjusted(1, 1, 0, 0));
    if (!caption.isEmpty()) {
        // Must follow the lines: it wipes out the stretch of them behind the title.
        p.fillRect(caption, palette().color(QPalette::Window));
        style()->drawItemText(&p, caption, Qt::AlignCenter, palette(), isEnabled(), title(), QPalette::WindowText);
    }
}

// ---- fitting

namespace {

bool within(const QRect &text, const QRect &box)
{
    return text.isEmpty() || (text.width() <= box.width() && text.height() <= box.height() + 1);
}

bool fitsOwnBox(const QWidget *w, const QFont &f)
{
    // dynamic_cast, because these classes have no Q_OBJECT and qobject_cast cannot tell them
    // apart.
    if (auto *b = dynamic_cast<const WrapButton *>(w)) return b->captionFits(f);
    if (auto *b = dynamic_cast<const CheckButton *>(w)) return b->captionFits(f);
    if (auto *b = dynamic_cast<const OptionButton *>(w)) return b->captionFits(f);
    if (auto *l = qobject_cast<const QLabel *>(w)) return within(captionRects(l, f).value(0), l->contentsRect());
    if (auto *g = dynamic_cast<const Frame *>(w)) {
        const QRect t = g->titleRect(f);
        // Keeps the title off the right corner: in a frame 100 wide it may be at most 85 wide.
        return t.isEmpty() || t.right() + 8 <= g->width();
    }
    return true;
}

} // namespace

QList<QRect> captionRects(const QWidget *w, const QFont &f)
{
    if (auto *b = dynamic_cast<const WrapButton *>(w)) return {b->captionExtent(f)};
    if (auto *b = dynamic_cast<const CheckButton *>(w)) return b->captionRects(f);
    if (auto *b = dynamic_cast<const OptionButton *>(w)) return b->captionRects(f);
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        // Rich text is not measured, so such a label counts as fitting.
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText) return {};
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        return {QFontMetrics(f).boundingRect(l->contentsRect(), flags, l->text())};
    }
    if (auto *g = dynamic_cast<const Frame *>(w)) return {g->titleRect(f)};
    return {};
}

bool captionClear(const QWidget *w, const QFont &font)
{
    if (!fitsOwnBox(w, font)) return false;
    // Pages of a stack never show together.
    if (!w->parentWidget() || qobject_cast<const QStackedWidget *>(w->parentWidget())) return true;
    QList<QRect> texts = captionRects(w, font);
    texts.removeIf([](const QRect &r) { return r.isEmpty(); });
    // Sibling geometry is in the parent's coordinates, so the rectangles are moved there first.
    for (QRect &r : texts) r.translate(w->pos());
    const QStringList designed = w->property("kzCoveredBy").toStringList();
    // Siblings made later lie over this control.
    bool later = false;
    // children() is in stacking order, lowest first. Hidden siblings count too, so the answer does
    // not depend on what is showing at the moment.
    for (const QObject *o : w->parentWidget()->children()) {
        if (o == w) {
            later = true;
            continue;
        }
        const auto *s = qobject_cast<const QWidget *>(o);
        if (!later || !s || s->isWindow() || designed.contains(s->objectName())) continue;
        for (const QRect &r : texts)
            if (s->geometry().intersects(r)) return false;
    }
    return true;
}

void fitCaption(QWidget *w)
{
    QFont f = w->font();
    // Tries 9.0, 8.5 and so on to 6.5, a step that doubles hold exactly. If no size is clear, f is
    // left at 6.5 and is used anyway. Starting from the base size each time lets a caption grow
    // again when called after a change.
    for (double pt = kBaseFontPt; pt >= kSmallestFontPt; pt -= 0.5) {
        f.setPointSizeF(pt);
        if (captionClear(w, f)) break;
    }
    w->setFont(f);
}

} // namespace kz::dlg
