/*
 * Turns keypad and list entries into a route and section, loads that route's fare file into the
 * shared table and shows one stop at a time on the board, with its step sound and ticket preview.
 * SetRoute fills the table and picks the starting stop, StepData moves from there, and both end in
 * DispData. CurrentIndex counts from 0 while table records count from 1, hence the + 1 wherever a
 * record is fetched. Stepping stays within m_recordsHeld, which SetRoute updates after a load. The
 * cell setters write m_cells and the board together, so that cell() can answer for the board.
 */
#include "console/fareoperation.h"

#include "board/boarddisplay.h"
#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "platform/waits.h"
#include "preview/ticket.h"
#include "settings/optionvalues.h"
#include "sound/soundport.h"

#include <QPainter>

namespace kz {
namespace {

// Reads leading digits as a number, an empty text as 0.
int leadingNumber(const QString &text)
{
    // Stops at the first character that is no digit, so "12a" gives 12. The cap is applied at each
    // digit, so that a long text can overflow neither v nor the int returned: "9999999" gives
    // 1000000.
    qint64 v = 0;
    for (QChar c : text.trimmed()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = qMin<qint64>(v * 10 + (c.unicode() - '0'), 1000000);
    }
    return static_cast<int>(v);
}

// Digits outside 0..9, such as -1 for a list with no choice, are left out and the rest close up:
// {-1, 1, -1, 2, -1} gives "12".
QString joinList(const int *digits, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        if (digits[i] >= 0 && digits[i] <= 9) s += QString::number(digits[i]);
    return s;
}

// An empty text passes, so typeRoute accepts an empty section, which SetRoute then raises to 1.
bool allDigits(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

FareOperation::FareOperation(FareData &data, const OptionValues &options, BoardDisplay &board, SoundPort &sound,
                             TapePort &tape, MessageBoxes &boxes, Waits &waits, const Clock &clock,
                             preview::TicketDrawer &tickets, QObject *parent)
    : QObject(parent), m_data(data), m_options(options), m_board(board), m_sound(sound), m_tape(tape),
      m_boxes(boxes), m_waits(waits), m_clock(clock), m_tickets(tickets),
      m_preview(220, 93, QImage::Format_RGB32)
{
    // A new QImage holds undefined pixels until it is filled.
    m_preview.fill(Qt::white);
    m_tape.setGroup(this);
}

// The tape port must outlive this object: it is told here to drop the pointer the constructor gave
// it.
FareOperation::~FareOperation() { m_tape.setGroup(nullptr); }

QString FareOperation::todayText() const
{
    return m_clock.now().date().toString(QStringLiteral("MM-dd-yyyy"));
}

namespace {
// What the options set to play before the announcements, handed over at each step.
AnnouncementSounds announcementSounds(const OptionValues &o)
{
    AnnouncementSounds s;
    s.always = o.announcementSound();
    s.alwaysFirst = !o.announcementSoundByLine();
    // Flags 1..3 land in slots 0..2.
    for (int flag = 1; flag <= 3; ++flag) s.byFlag[std::size_t(flag - 1)] = o.announcementSoundForFlag(flag);
    s.wait = o.announcementSoundWaits();
    return s;
}
} // namespace

void FareOperation::tapeNextClick()
{
    // Read from the options at each click, so that a changed setting counts from the next step on.
    m_tape.setSounds(announcementSounds(m_options));
    m_tape.TapeNext();
    // The flag is asked for after TapeNext, at the index the tape reports then. Only flag 1 moves
    // the stop along with the announcement.
    if (m_tape.TapeGetDataFlag(m_tape.TapeGetIndex()) == 1) StepData(1);
}

void FareOperation::tapeBackClick()
{
    m_tape.setSounds(announcementSounds(m_options));
    m_tape.TapeBack();
    if (m_tape.TapeGetDataFlag(m_tape.TapeGetIndex()) == 1) StepData(0);
}

void FareOperation::tapeStopClick() { m_tape.TapeStop(); }

void FareOperation::tapeSetClick(QObject *owner) { m_tape.TapeAdjust(owner); }

void FareOperation::tapeGroupEnable(bool on)
{
    // While the display clear is on the frame stays disabled; switching it off decides then.
    if (on && m_displayClear) return;
    // Switching off goes through even during the display clear; only switching on is held back.
    setTapeGroupEnabled(on);
}

void FareOperation::tapeButtonsEnable(bool on)
{
    m_enables.tapeButtons = on;
    emit enablesChanged();
}

void FareOperation::tapeCaption(const QString &caption)
{
    m_tapeCaption = caption;
    // The caption shares this signal because the console refreshes the group's title together with
    // its enabled states.
    emit enablesChanged();
}

void FareOperation::setTapeGroupEnabled(bool on)
{
    m_enables.tapeGroup = on;
    emit enablesChanged();
}

int FareOperation::routeListDigit(int i) const
{
    return i >= 0 && i < kRouteDigits ? m_routeList[size_t(i)] : -1;
}

int FareOperation::sectionListDigit(int i) const
{
    return i >= 0 && i < kSectionDigits ? m_sectionList[size_t(i)] : -1;
}

ShownCell FareOperation::cell(int i) const
{
    return i >= 1 && i <= kCells ? m_cells[size_t(i - 1)] : ShownCell{};
}

void FareOperation::setFare(int cell, qint16 value)
{
    // Cell 0 is the panel's hidden one: an information cell with no choice lands there unseen.
    if (cell < 1 || cell > kCells) return;
    // Cells are numbered from 1, the array from 0.
    m_cells[size_t(cell - 1)] = ShownCell{ShownCell::Kind::Fare, value, QString()};
    m_board.setFare(cell, value);
}

void FareOperation::showStopName(const QString &name)
{
    m_boardStopName = name;
    m_board.setStopName(name);
}

void FareOperation::setCellText(int cell, const QString &text)
{
    if (cell < 1 || cell > kCells) return;
    m_cells[size_t(cell - 1)] = ShownCell{ShownCell::Kind::Text, 0, text};
    m_board.setCellText(cell, text);
}

void FareOperation::resetCells(bool lit)
{
    m_cells.fill(ShownCell{lit ? ShownCell::Kind::Lit : ShownCell::Kind::Blank, 0, QString()});
    m_board.resetCells(lit);
}

// Keys 10 and 11 choose the target and empty its display; digits are appended to that target.
// Until key 10 is pressed the target is the section. A digit beyond the limit is dropped, so a
// fourth section digit changes nothing, though the sound is still played and entryChanged still
// sent.
void FareOperation::keyClick(int i)
{
    m_sound.SndPlay(m_options.keySound(), QStringLiteral("S1"), false, 0);
    if (i == 10) {
        m_keyTarget = -1;
        m_routeDisplay.clear();
    } else if (i == 11) {
        m_keyTarget = 0;
        m_sectionDisplay.clear();
    } else if (i >= 0 && i <= 9) {
        QString &target = m_keyTarget == -1 ? m_routeDisplay : m_sectionDisplay;
        const int limit = m_keyTarget == -1 ? kRouteDigits : kSectionDigits;
        if (target.size() < limit) target += QString::number(i);
    }
    emit entryChanged();
}

void FareOperation::routeListClick(int i, int digit)
{
    m_sound.SndPlay(m_options.keySound(), QStringLiteral("S1"), false, 0);
    if (i >= 0 && i < kRouteDigits) m_routeList[static_cast<size_t>(i)] = digit;
    emit entryChanged();
}

void FareOperation::sectionListClick(int i, int digit)
{
    // The section lists play the route-set sound, not the key sound.
    m_sound.SndPlay(m_options.routeSetSound(), QStringLiteral("S1"), false, 0);
    if (i >= 0 && i < kSectionDigits) m_sectionList[static_cast<size_t>(i)] = digit;
    emit entryChanged();
}

bool FareOperation::typeRoute(const QString &route, const QString &section)
{
    // Both texts are checked before the first key, so a refusal leaves the entry as it was. True
    // means only that the keys were pressed: SetRoute reports a missing or refused file in a box
    // of its own.
    if (!allDigits(route) || !allDigits(section)) return false;
    keyClick(10);
    for (QChar c : route) keyClick(c.digitValue());
    keyClick(11);
    for (QChar c : section) keyClick(c.digitValue());
    SetRoute(1);
    return true;
}

void FareOperation::lampTest()
{
    m_lampTest = true;
    emit lampTestChanged(true);
    // Record 0 keeps setCompany from drawing a ticket while no stop is on the board.
    m_boardRecord = 0;
    showStopName(QStringLiteral("系統選別中"));
    resetCells(true);
    m_board.lampTest(true, m_data);
    // The repaint pass comes before the wait, so that the lit cells can appear while it lasts.
    m_waits.repaintPass();
    m_waits.blockingWait(3000);
    // Every cell is left at fare 0. showFares starts at the section, so the cells before it keep
    // this 0 unless an information cell uses them.
    for (int i = 1; i <= kCells; ++i) setFare(i, 0);
    m_board.lampTest(false, m_data);
    m_lampTest = false;
    emit lampTestChanged(false);
}

void FareOperation::SetRoute(int mode)
{
    const QString fareFolder = appinfo::withTrailingSlash(m_options.fareFolder());
    const QString tapeFolder = appinfo::withTrailingSlash(m_options.announcementFolder());
    m_sound.SndPlay(m_options.routeSetSound(), QStringLiteral("S1"), false, 0);

    RouteState &st = m_data.state;
    st.RouteText = mode == 1 ? m_routeDisplay : joinList(m_routeList.data(), kRouteDigits);
    const QString sectionText = mode == 1 ? m_sectionDisplay : joinList(m_sectionList.data(), kSectionDigits);
    // An empty or zero section becomes 1, and 450 becomes 300.
    st.Section = static_cast<qint16>(qBound(1, leadingNumber(sectionText), 300));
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
        // The section must lie below the record count: with 10 records section 9 passes and
        // section 10 is refused.
        if (n - 1 < st.Section) {
            reader.close();
            m_boxes(QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい."));
            return;
        }
        // Kept so that a load that stores nothing can be undone: the old table then still goes
        // with the old index.
        const qint16 shownIndex = st.CurrentIndex;
        // The display starts at the section's own stop: section 3 gives index 2, which is shown as
        // record 3.
        st.CurrentIndex = static_cast<qint16>(st.Section - 1);
        try {
            reader.load();
        } catch (...) {
            // A rejected file leaves the table as it was, and the stop index belongs to that table.
            if (reader.recordsStored() < 0)
                st.CurrentIndex = shownIndex;
            else
                m_recordsHeld = reader.recordsStored();
            // Passed on to the outer handler, which closes the file and shows the box for a
            // KzError. Any other exception leaves SetRoute.
            throw;
        }
        m_recordsHeld = reader.recordsStored();
        // Set only after a complete load, so a refused route does not change what boardRoute and
        // boardSection report.
        m_boardRoute = st.RouteText;
        m_boardSection = st.Section;

        lampTest();
        m_enables.stepping = true;
        m_enables.displayClear = true;
        emit enablesChanged();

        // Taken once here, so that in the route-set mode the tickets keep this date even when
        // stepping runs past midnight.
        m_routeSetDate = m_options.ticketDateMode() == OptionValues::TicketDate::Fixed ? m_options.fixedTicketDate()
                                                                                        : todayText();
        // Called directly, not through showRecordReporting, so a KzError from the display ends in
        // the handler below.
        DispData(st.CurrentIndex + 1);
    } catch (const KzError &e) {
        reader.close();
        m_boxes(e.number() == err::FileNotFound ? QStringLiteral("指定した系統のデータがありません...")
                                                   : e.description());
    }
}

void FareOperation::showFares(const FareRecord &rec)
{
    // Cells before the section are not touched and keep what they last showed.
    for (int i = qMax<int>(m_data.state.Section, 1); i <= kCells; ++i) {
        const int v = rec.columnAt(i);
        int shown = v;
        if (m_nightFare && v != -1) {
            // A column of -1 is passed on undoubled, as it would otherwise turn into -2. A fare of
            // 16383 doubles to 32766 and fits; 16384 gives 32768 and throws, with the cells before
            // it already set.
            shown = 2 * v;
            if (shown < -32768 || shown > 32767) throw KzError(err::Overflow);
        }
        setFare(i, static_cast<qint16>(shown));
    }
}

// Must run after showFares, because an information cell may lie among the fare cells and has to
// overwrite the fare there. Counting from zero shows record 1 as 0. The column value is shown as
// stored, without the night fare's doubling.
void FareOperation::showInformation(const FareRecord &rec, int n)
{
    using Info = OptionValues::Information;
    const OptionValues &o = m_options;
    if (o.informationShown(Info::StopOrder))
        setFare(o.informationCell(Info::StopOrder), static_cast<qint16>(o.stopOrderFromZero() ? n - 1 : n));
    if (o.informationShown(Info::TicketNumber)) setFare(o.informationCell(Info::TicketNumber), rec.TicketNo);
    if (o.informationShown(Info::Route)) setCellText(o.informationCell(Info::Route), m_data.state.RouteText);
    if (o.informationShown(Info::Column))
        setFare(o.informationCell(Info::Column), rec.columnAt(o.informationColumn()));
}

void FareOperation::drawTicket(const FareRecord &rec, int n)
{
    QString ticketDate;
    switch (m_options.ticketDateMode()) {
    case OptionValues::TicketDate::EveryStop: ticketDate = todayText(); break;
    case OptionValues::TicketDate::RouteSet: ticketDate = m_routeSetDate; break;
    case OptionValues::TicketDate::Fixed: ticketDate = m_options.fixedTicketDate(); break;
    }

    // Cleared even with the preview off, so that no earlier ticket stays in the picture.
    m_preview.fill(Qt::white);
    if (m_options.ticketPreviewOn()) {
        preview::TicketRequest req;
        req.plugin = m_options.ticketPlugin();
        req.stopName = rec.StopName;
        req.date = ticketDate;
        req.time = m_clock.now().time().toString(QStringLiteral("HH:mm:ss"));
        // The route number is wider than the request's field, so it is held to the 32-bit range
        // instead of wrapping round.
        req.route = static_cast<qint32>(qBound<qint64>(qint64(INT32_MIN), routeNumber(m_data.state.RouteText), qint64(INT32_MAX)));
        req.ticketNo = rec.TicketNo;
        req.recordNo = static_cast<qint16>(n);
        req.company = static_cast<qint16>(m_company);
        // The painter ends with this block, before previewChanged lets the console read the
        // picture.
        QPainter painter(&m_preview);
        m_tickets.KZ4_DrawSeiriken(painter, req);
    }
    emit previewChanged();
}

void FareOperation::DispData(int n)
{
    if (m_inDisplay) return; // one display at a time
    m_inDisplay = true;
    // Clears the flag on every way out. Without it a KzError from a fare or a bad n would leave
    // the flag set, and later calls would return at once.
    struct Guard {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_inDisplay};

    const FareRecord &rec = m_data.table.record(n);
    showFares(rec);
    showInformation(rec, n);
    drawTicket(rec, n);

    m_waits.repaintPass();
    showStopName(rec.StopName);
    // Set only once cells, ticket and name are out. If showFares throws, the name and this record
    // still belong to the stop before.
    m_boardRecord = n;
    m_board.stopShown(n, m_data, m_nightFare);
    emit stopShown(n);
}

void FareOperation::reportStepError(const KzError &e)
{
    m_boxes(errorText(e, {QStringLiteral("停留所の表示中にエラーが発生しました。"), QString(), false}), QString(),
            MbIcon::Warning);
}

// For callers with no handler of their own: stepping and the end of the display clear.
void FareOperation::showRecordReporting(int n)
{
    try {
        DispData(n);
    } catch (const KzError &e) {
        reportStepError(e);
    }
}

void FareOperation::playStepSound()
{
    QString sound;
    try {
        if (!m_options.steppingSoundByColumn()) {
            sound = m_options.steppingSound();
        } else {
            // No column chosen (a settings file can say so) is an index error like any other.
            const int flag = m_data.table.record(m_data.state.CurrentIndex + 1).columnAt(m_options.steppingSoundColumn());
            // Flags 1..3 pick a sound; any other value in the column means a silent step.
            if (flag < 1 || flag > 3) return;
            sound = m_options.steppingSoundForFlag(flag);
        }
    } catch (const KzError &e) {
        // The index has moved already: the stop is still shown, so that board and index agree.
        reportStepError(e);
        return;
    }
    m_sound.SndPlay(sound, QStringLiteral("S2"), m_options.steppingSoundWaits(), 0);
}

void FareOperation::StepData(int direction)
{
    // Checked before the index moves. DispData would refuse the nested call anyway, and the index
    // would then be one stop ahead of the board.
    if (m_inDisplay) return;
    RouteState &st = m_data.state;
    // Stay within the records the table holds, whatever the last file's count said: a refused
    // file's count, larger or smaller, says nothing about the table.
    const int last = m_recordsHeld - 1;
    if (direction == 0) {
        if (st.CurrentIndex <= 0) return;
        // An index beyond the table is pulled back into it: with 5 records held, going back from
        // index 9 gives 4, not 8. With none held, last is -1 and the qMax keeps the index at 0.
        st.CurrentIndex = static_cast<qint16>(qMin(st.CurrentIndex - 1, qMax(last, 0)));
    } else if (direction == 1) {
        // With no records held last is -1, so a forward step does nothing.
        if (st.CurrentIndex >= last) return;
        st.CurrentIndex = static_cast<qint16>(st.CurrentIndex + 1);
    } else {
        return;
    }
    // Comes after the move, since a sound chosen by column is looked up in the record just
    // reached.
    playStepSound();
    showRecordReporting(st.CurrentIndex + 1);
}

// Changes only the flag; fares already on the board stay until the next DispData. The early return
// also ends the round trip when the console's switch follows the signal and calls back.
void FareOperation::setNightFare(bool on)
{
    if (on == m_nightFare) return;
    m_nightFare = on;
    emit nightFareChanged(on);
}

void FareOperation::setCompany(int index)
{
    if (index == m_company) return;
    m_company = index;
    // The ticket of the stop shown, drawn again for the company now chosen.
    if (m_boardRecord > 0 && !m_inDisplay) drawTicket(m_data.table.record(m_boardRecord), m_boardRecord);
}

void FareOperation::setDisplayClear(bool on)
{
    if (on == m_displayClear) return;
    m_displayClear = on;
    if (on) {
        // CurrentIndex is left alone, so that switching the clear off can bring the same stop
        // back.
        showStopName(QString());
        resetCells(false);
        m_board.setClockRunning(false);
        m_board.displayCleared(true);
        m_enables.entryFrames = false;
        m_enables.stepping = false;
        m_enables.tapeGroup = false;
        m_enables.frame6 = false;
        emit enablesChanged();
        emit displayClearChanged(true);
    } else {
        m_enables.entryFrames = true;
        m_enables.stepping = true;
        m_enables.frame6 = true;
        m_board.setClockRunning(true);
        m_board.displayCleared(false);
        // Asked afresh, because tapeGroupEnable ignored any switching on while the clear lasted.
        m_enables.tapeGroup = m_tape.TapeReady();
        emit enablesChanged();
        emit displayClearChanged(false);
        // The cells were blanked, so the stop is displayed anew, by the night fare setting now in
        // force.
        showRecordReporting(m_data.state.CurrentIndex + 1);
    }
}

QString FareOperation::currentStopName() const
{
    const int n = m_data.state.CurrentIndex + 1;
    // Keeps an index outside the table from reaching record(), so the caller gets an empty name.
    if (n < 1 || n > FareTable::kSize) return QString();
    return m_data.table.record(n).StopName;
}

void FareOperation::setPreviewSize(const QSize &size)
{
    if (size.isEmpty() || size == m_preview.size()) return;
    m_preview = QImage(size, QImage::Format_RGB32);
    // The new picture starts white; the ticket appears in it with the next drawTicket.
    m_preview.fill(Qt::white);
    emit previewChanged();
}

} // namespace kz
