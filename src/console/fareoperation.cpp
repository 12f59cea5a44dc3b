#include "console/fareoperation.h"

#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/appinfo.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "platform/waits.h"
#include "preview/ticket.h"
#include "settings/optionvalues.h"
#include "sound/soundport.h"

#include <QDate>
#include <QPainter>
#include <QTime>
#include <QTimer>

namespace kz {
namespace {

constexpr int kCells = 40;

QString todayText() { return QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")); }

// Reads leading digits as a number, an empty text as 0.
int leadingNumber(const QString &text)
{
    qint64 v = 0;
    for (QChar c : text.trimmed()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = qMin<qint64>(v * 10 + (c.unicode() - '0'), 1000000);
    }
    return static_cast<int>(v);
}

QString joinList(const int *digits, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        if (digits[i] >= 0 && digits[i] <= 9) s += QString::number(digits[i]);
    return s;
}

} // namespace

FareOperation::FareOperation(FareData &data, OptionValues &options, Form1 &panel, SoundPort &sound, TapePort &tape,
                             MessageBoxes &boxes, Waits &waits, preview::TicketDrawer &tickets, QObject *parent)
    : QObject(parent), m_data(data), m_options(options), m_panel(panel), m_sound(sound), m_tape(tape),
      m_boxes(boxes), m_waits(waits), m_tickets(tickets),
      m_preview(220, 93, QImage::Format_RGB32)
{
    m_preview.fill(Qt::white);
    m_tape.setGroup(this);
}

FareOperation::~FareOperation() { m_tape.setGroup(nullptr); }

void FareOperation::tapeNextClick()
{
    m_tape.TapeNext();
    if (m_tape.TapeGetDataFlag(m_tape.TapeGetIndex()) == 1) StepData(1);
}

void FareOperation::tapeBackClick()
{
    m_tape.TapeBack();
    if (m_tape.TapeGetDataFlag(m_tape.TapeGetIndex()) == 1) StepData(0);
}

void FareOperation::tapeStopClick() { m_tape.TapeStop(); }

void FareOperation::tapeSetClick(QObject *owner) { m_tape.TapeAdjust(owner); }

void FareOperation::tapeGroupEnable(bool on)
{
    // While the display clear is on the frame stays disabled; switching it off decides then.
    if (on && displayClear) return;
    setTapeGroupEnabled(on);
}

void FareOperation::tapeButtonsEnable(bool on)
{
    enables.tapeButtons = on;
    emit enablesChanged();
}

void FareOperation::tapeCaption(const QString &caption)
{
    m_tapeCaption = caption;
    emit enablesChanged();
}

void FareOperation::playSound(int index, const QString &slot, bool sync)
{
    m_sound.SndPlay(m_options.txtSelectSound(index), slot, sync, 0);
}

void FareOperation::keyClick(int i)
{
    playSound(1, QStringLiteral("S1"), false);
    if (i == 10) {
        KeyTarget = -1;
        routeDisplay.clear();
    } else if (i == 11) {
        KeyTarget = 0;
        sectionDisplay.clear();
    } else if (i >= 0 && i <= 9) {
        QString &target = KeyTarget == -1 ? routeDisplay : sectionDisplay;
        const int limit = KeyTarget == -1 ? kRouteDigits : kSectionDigits;
        if (target.size() < limit) target += QString::number(i);
    }
    emit entryChanged();
}

void FareOperation::routeListClick(int i, int digit)
{
    playSound(1, QStringLiteral("S1"), false);
    if (i >= 0 && i < kRouteDigits) routeList[static_cast<size_t>(i)] = digit;
    emit entryChanged();
}

void FareOperation::sectionListClick(int i, int digit)
{
    // The section lists play the route-set sound, not the key sound.
    playSound(0, QStringLiteral("S1"), false);
    if (i >= 0 && i < kSectionDigits) sectionList[static_cast<size_t>(i)] = digit;
    emit entryChanged();
}

void FareOperation::SetRoute(int mode)
{
    const QString fareFolder = appinfo::withTrailingSlash(m_options.Text2(0));
    const QString tapeFolder = appinfo::withTrailingSlash(m_options.Text2(1));
    playSound(0, QStringLiteral("S1"), false);

    RouteState &st = m_data.state;
    st.RouteText.clear();
    QString sectionText;
    if (mode == 1) {
        st.RouteText = routeDisplay;
        sectionText = sectionDisplay;
    } else {
        st.RouteText = joinList(routeList.data(), kRouteDigits);
        sectionText = joinList(sectionList.data(), kSectionDigits);
    }
    int section = leadingNumber(sectionText);
    if (section <= 0) section = 1;
    if (section > 300) section = 300;
    st.Section = static_cast<qint16>(section);
    const QString routeName = QString::number(routeNumber(st.RouteText));

    FareFileReader reader(m_data.table, st);
    try {
        m_tape.TapeLoad(tapeFolder, routeName);
        reader.open(fareFileName(fareFolder, st.RouteText));
        const int n = st.RecordCount;
        if (n == 0) {
            reader.close();
            m_boxes(QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります..."));
            return;
        }
        if (n - 1 < st.Section) {
            reader.close();
            m_boxes(QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい."));
            return;
        }
        const qint16 shownIndex = st.CurrentIndex;
        st.CurrentIndex = static_cast<qint16>(st.Section - 1);
        try {
            reader.load();
        } catch (...) {
            // A rejected file leaves the table as it was, and the stop index belongs to that table.
            if (reader.recordsStored() < 0)
                st.CurrentIndex = shownIndex;
            else
                m_recordsHeld = reader.recordsStored();
            throw;
        }
        m_recordsHeld = reader.recordsStored();

        m_panel.ChimeiCtl()->SetChimei(QStringLiteral("系統選別中"));
        for (int i = 1; i <= kCells; ++i) m_panel.Degit(i)->ResetDegit(true);
        m_waits.repaintPass();
        m_waits.blockingWait(3000);
        for (int i = 1; i <= kCells; ++i) m_panel.Degit(i)->setValue(QVariant::fromValue<qint16>(0));

        enables.stepping = true;
        enables.displayClear = true;
        emit enablesChanged();

        if (m_options.isSelected(m_options.Option4(0)) || m_options.isSelected(m_options.Option4(1)))
            RouteSetDate = todayText();
        else
            RouteSetDate = m_options.Label10();

        DispData(st.CurrentIndex + 1);
    } catch (const KzError &e) {
        reader.close();
        m_boxes(e.number() == err::FileNotFound ? QStringLiteral("指定した系統のデータがありません...")
                                                   : e.description());
    }
}

void FareOperation::DispData(int n)
{
    if (m_inDisplay) return; // one display at a time
    m_inDisplay = true;
    struct Guard {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_inDisplay};

    const FareRecord &rec = m_data.table.record(n);
    const RouteState &st = m_data.state;

    for (int i = st.Section; i <= kCells; ++i) {
        if (i < 1) continue;
        const int v = rec.columnAt(i);
        int shown = v;
        if (nightFare && v != -1) {
            shown = 2 * v;
            if (shown < -32768 || shown > 32767) throw KzError(err::Overflow);
        }
        m_panel.Degit(i)->setValue(QVariant::fromValue<qint16>(static_cast<qint16>(shown)));
    }

    auto cell = [&](int comboIndex) { return m_panel.Degit(m_options.Combo4(comboIndex) + 1); };
    auto check = [&](int i) { return m_options.Check3(i) == 1; };
    if (check(0)) {
        const int order = check(4) ? n - 1 : n;
        cell(0)->setValue(QVariant::fromValue<qint16>(static_cast<qint16>(order)));
    }
    if (check(1)) cell(1)->setValue(QVariant::fromValue<qint16>(rec.TicketNo));
    if (check(2)) cell(2)->setValue(st.RouteText);
    if (check(3)) cell(3)->setValue(QVariant::fromValue<qint16>(rec.columnAt(m_options.Combo4(4) + 1)));

    QString ticketDate;
    if (m_options.isSelected(m_options.Option4(0)))
        ticketDate = todayText();
    else if (m_options.isSelected(m_options.Option4(1)))
        ticketDate = RouteSetDate;
    else
        ticketDate = m_options.Label10();

    m_preview.fill(Qt::white);
    if (m_options.chkUseSeiriPrev() == 1) {
        preview::TicketRequest req;
        req.plugin = m_options.txtSeiriPlgDir();
        req.stopName = rec.StopName;
        req.date = ticketDate;
        req.time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        req.route = static_cast<qint32>(qBound<qint64>(qint64(INT32_MIN), routeNumber(st.RouteText), qint64(INT32_MAX)));
        req.ticketNo = rec.TicketNo;
        req.recordNo = static_cast<qint16>(n);
        req.company = companyIndex;
        QPainter painter(&m_preview);
        m_tickets.KZ4_DrawSeiriken(painter, req);
    }
    emit previewChanged();

    m_waits.repaintPass();
    m_panel.ChimeiCtl()->SetChimei(rec.StopName);
}

void FareOperation::reportStepError(const KzError &e)
{
    m_boxes(errorText(e, {QStringLiteral("停留所の表示中にエラーが発生しました。"), QString(), false}), QString(),
            MbIcon::Warning);
}

void FareOperation::showRecordReporting(int n)
{
    try {
        DispData(n);
    } catch (const KzError &e) {
        reportStepError(e);
    }
}

void FareOperation::StepData(int direction)
{
    if (m_inDisplay) return;
    RouteState &st = m_data.state;
    // Stay within the records the table holds, whatever the last file's count said: a refused
    // file's count, larger or smaller, says nothing about the table.
    const int last = m_recordsHeld - 1;
    if (direction == 0) {
        if (st.CurrentIndex <= 0) return;
        st.CurrentIndex = static_cast<qint16>(qMin(st.CurrentIndex - 1, qMax(last, 0)));
    } else if (direction == 1) {
        if (st.CurrentIndex >= last) return;
        st.CurrentIndex = static_cast<qint16>(st.CurrentIndex + 1);
    } else {
        return;
    }

    int soundIndex = -1;
    try {
        if (m_options.isSelected(m_options.Option2(0))) {
            soundIndex = 7;
        } else {
            // No column chosen (a settings file can say so) is an index error like any other.
            const int v = m_data.table.record(st.CurrentIndex + 1).columnAt(m_options.Combo1() + 1);
            if (v >= 1 && v <= 3) soundIndex = 7 + v;
        }
    } catch (const KzError &e) {
        // The index has moved already: the stop is still shown, so that board and index agree.
        reportStepError(e);
    }
    if (soundIndex >= 0) playSound(soundIndex, QStringLiteral("S2"), m_options.isSelected(m_options.Option6(0)));
    showRecordReporting(st.CurrentIndex + 1);
}

void FareOperation::setTapeGroupEnabled(bool on)
{
    enables.tapeGroup = on;
    emit enablesChanged();
}

void FareOperation::setDisplayClear(bool on)
{
    if (on == displayClear) return;
    displayClear = on;
    if (on) {
        m_panel.ChimeiCtl()->SetChimei(QString());
        for (int i = 1; i <= kCells; ++i) m_panel.Degit(i)->ResetDegit(false);
        m_panel.Timer1()->stop();
        m_panel.TimeDegit(0)->setValue(QString());
        m_panel.TimeDegit(1)->setValue(QString());
        enables.entryFrames = false;
        enables.stepping = false;
        enables.tapeGroup = false;
        enables.frame6 = false;
        emit enablesChanged();
    } else {
        enables.entryFrames = true;
        enables.stepping = true;
        enables.frame6 = true;
        if (!m_panel.TimeDegit(0)->isHidden()) m_panel.Timer1()->start();
        enables.tapeGroup = m_tape.TapeReady();
        emit enablesChanged();
        showRecordReporting(m_data.state.CurrentIndex + 1);
    }
}

QString FareOperation::currentStopName() const
{
    const int n = m_data.state.CurrentIndex + 1;
    if (n < 1 || n > FareTable::kSize) return QString();
    return m_data.table.record(n).StopName;
}

void FareOperation::setPreviewSize(const QSize &size)
{
    if (size.isEmpty() || size == m_preview.size()) return;
    m_preview = QImage(size, QImage::Format_RGB32);
    m_preview.fill(Qt::white);
    emit previewChanged();
}

} // namespace kz
