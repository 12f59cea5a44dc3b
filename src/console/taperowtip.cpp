/*
 * Builds the tooltip text for a row button at the moment Qt asks for it, so the text follows the
 * tape's current index. attachTapeRowTip() hangs a filter on the button, and the filter answers
 * each tooltip event with a fresh tapeRowTip(). The filter keeps a reference to the tape, which
 * must therefore outlive the button.
 */
#include "console/taperowtip.h"

#include "sound/soundport.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QToolTip>

namespace kz {

QString tapeRowTip(const TapePort &tape, bool forward)
{
    const qint32 count = tape.TapeGetCount();
    if (count <= 0) return QStringLiteral("放送データがありません");
    const qint32 row = tape.TapeGetIndex() + (forward ? 1 : -1);
    if (forward && row > count) return QStringLiteral("最後の行まで話しました（%1行）").arg(count);
    if (!forward && row < 1) return QStringLiteral("これより前の行はありません");
    // simplified() turns line breaks and runs of blanks into single spaces, so the row stays one
    // line.
    QString text = tape.TapeGetText(row).simplified();
    constexpr qsizetype kShown = 60; // a line or two of a tooltip
    if (text.size() > kShown) text = text.left(kShown) + QStringLiteral("…");
    if (text.isEmpty()) text = QStringLiteral("（空の行）");
    const QString steps = tape.TapeGetDataFlag(row) == 1 ? QStringLiteral("（停留所も進めます）") : QString();
    // The row's text goes in last, in a single two-argument call, so a "%1" inside it is not taken
    // for a placeholder.
    return QStringLiteral("%1行目/%2: %3%4").arg(row).arg(count).arg(text, steps);
}

namespace {

class TapeRowTipFilter final : public QObject {
public:
    TapeRowTipFilter(QAbstractButton *button, const TapePort &tape, bool forward)
        : QObject(button), m_tape(tape), m_forward(forward)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip) return false;
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), tapeRowTip(m_tape, m_forward), qobject_cast<QWidget *>(watched));
        // Consumes the event, so the button's own tooltip handling does not run.
        return true;
    }

private:
    const TapePort &m_tape;
    bool m_forward;
};

} // namespace

void attachTapeRowTip(QAbstractButton *button, const TapePort &tape, bool forward)
{
    button->installEventFilter(new TapeRowTipFilter(button, tape, forward));
}

} // namespace kz
