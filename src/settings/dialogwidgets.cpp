#include "settings/dialogwidgets.h"

#include "platform/colour.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kz::dlg {

QRect twipRect(int x, int y, int w, int h)
{
    return QRect(px(x), px(y), px(w), px(h));
}

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x3000);
}

// The caption split into runs of blanks and runs of text, in order.
QList<QPair<QString, bool>> splitRuns(const QString &text)
{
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
    return rect().adjusted(3, 2, -3, -2);
}

bool WrapButton::captionFits(const QFont &font) const
{
    const QRect area = textArea();
    const QRect b = QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text());
    return b.width() <= area.width() && b.height() <= area.height();
}

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect area = textArea();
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
    r.setLeft(indicatorRect().right() + 1 + spacing);
    return r;
}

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
            x += fm.horizontalAdvance(run);
            // The text after a blank run resumes just right of the list that covers the run.
            if (gap < m_gaps.size()) x = m_gaps[gap++].second + 3;
            continue;
        }
        const int w = fm.horizontalAdvance(run);
        for (const auto &[left, right] : m_gaps)
            if (x < right && x + w > left) ok = false;
        if (runs) runs->append({run, x});
        x += w;
    }
    return ok && x <= area.right() + 1;
}

template <typename Base>
bool CaptionButton<Base>::captionFits(const QFont &font) const
{
    const QFontMetrics fm(font);
    const QRect area = textArea();
    if (!m_gaps.isEmpty()) return layoutRuns(font, nullptr) && fm.height() <= area.height() + 1;
    const QRect b = fm.boundingRect(area, kTextFlags, this->text());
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

// ---- fitting

bool labelFits(const QLabel *label, const QFont &font)
{
    if (label->text().isEmpty()) return true;
    const QRect area = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect b = QFontMetrics(font).boundingRect(area, flags, label->text());
    return b.width() <= area.width() && b.height() <= area.height() + 1;
}

bool groupTitleFits(const QGroupBox *box, const QFont &font)
{
    if (box->title().isEmpty()) return true;
    // Room the frame keeps left and right of its title.
    return QFontMetrics(font).horizontalAdvance(box->title()) + 16 <= box->width();
}

namespace {

bool fitsWith(const QWidget *w, const QFont &f)
{
    if (auto *b = dynamic_cast<const WrapButton *>(w)) return b->captionFits(f);
    if (auto *b = dynamic_cast<const CheckButton *>(w)) return b->captionFits(f);
    if (auto *b = dynamic_cast<const OptionButton *>(w)) return b->captionFits(f);
    if (auto *l = qobject_cast<const QLabel *>(w)) return labelFits(l, f);
    if (auto *g = qobject_cast<const QGroupBox *>(w)) return groupTitleFits(g, f);
    return true;
}

} // namespace

void fitCaption(QWidget *w)
{
    QFont f = w->font();
    for (double pt = kBaseFontPt; pt >= kSmallestFontPt; pt -= 0.5) {
        f.setPointSizeF(pt);
        if (fitsWith(w, f)) break;
    }
    w->setFont(f);
}

} // namespace kz::dlg
