/*
 * Keeps what the board shows as plain state and works out a picture from it only when view() or
 * upcomingView() is called. Setters store a value and, unless it waits for the next stop, go
 * through touch(), which emits changed() and sets a one-shot timer for the moment the picture next
 * differs by time alone. view() and msToNextChange() derive pages and languages from the same
 * frames, grid and cycle, so a change to one must be made in the other. Names, readings and fares
 * beyond the cells are fetched on demand and cached by route, stop or record.
 */
#include "lcd/lcdboard.h"

#include "fare/faretable.h"
#include "lcd/romaji.h"
#include "platform/clock.h"

#include <QTime>

namespace kz::lcd {
namespace {

// Cells are numbered from 1 and m_cells is indexed by that number, so it needs kCells + 1
// elements. Tickets from the wider fare table carry on at kCells + 1, which is 41.
constexpr int kCells = 40;

// An unset value and the number 0 give no text, and 210 gives "210". Only numbers take the zero
// test: a cell set to the text "0" shows it.
QString defaultCellText(int, const QVariant &value)
{
    if (!value.isValid()) return {};
    if (value.typeId() == QMetaType::QString) return value.toString().trimmed();
    const qint64 v = value.toLongLong();
    return v == 0 ? QString() : QString::number(v);
}

} // namespace

// The strings are positional, so their order must match the members of Words. Each set is built
// once and lives until the program ends, so the reference may be kept. A language without a set of
// its own, "ja-Latn" among them, gets the English words.
const Words &wordsFor(const QString &language)
{
    static const Words ja{QStringLiteral("次は"), QStringLiteral("終点"), QStringLiteral("%1 行"),
                          QStringLiteral("整理券番号と運賃"), QStringLiteral("深夜運賃"),
                          QStringLiteral("ご乗車ありがとうございます"), QStringLiteral("系統"),
                          QStringLiteral("循環"), QStringLiteral("循環（%1 まわり）")};
    static const Words en{QStringLiteral("Next"), QStringLiteral("Last stop"), QStringLiteral("For %1"),
                          QStringLiteral("Ticket No. and fare"), QStringLiteral("Late-night fare"),
                          QStringLiteral("Thank you for riding"), QStringLiteral("Route"),
                          QStringLiteral("Loop"), QStringLiteral("Loop via %1")};
    static const Words hans{QStringLiteral("下一站"), QStringLiteral("终点站"), QStringLiteral("开往 %1"),
                            QStringLiteral("整理券号码和票价"), QStringLiteral("深夜票价"),
                            QStringLiteral("感谢您的乘坐"), QStringLiteral("线路"),
                            QStringLiteral("循环线"), QStringLiteral("循环线（经 %1）")};
    static const Words hant{QStringLiteral("下一站"), QStringLiteral("終點站"), QStringLiteral("開往 %1"),
                            QStringLiteral("整理券號碼和票價"), QStringLiteral("深夜票價"),
                            QStringLiteral("感謝您的搭乘"), QStringLiteral("路線"),
                            QStringLiteral("循環線"), QStringLiteral("循環線（經 %1）")};
    static const Words ko{QStringLiteral("다음 정류장"), QStringLiteral("종점"), QStringLiteral("%1 행"),
                          QStringLiteral("정리권 번호와 요금"), QStringLiteral("심야 요금"),
                          QStringLiteral("이용해 주셔서 감사합니다"), QStringLiteral("노선"),
                          QStringLiteral("순환"), QStringLiteral("순환 (%1 경유)")};
    if (isLanguage(language, QLatin1String("ja"))) return ja;
    if (isLanguage(language, QLatin1String("zh-Hans"))) return hans;
    if (isLanguage(language, QLatin1String("zh-Hant"))) return hant;
    if (isLanguage(language, QLatin1String("ko"))) return ko;
    return en;
}

bool isLanguage(const QString &tag, QLatin1String known) { return tag.compare(known, Qt::CaseInsensitive) == 0; }

// Gives a known tag the spelling used for looking up names: "ZH-hans" becomes "zh-Hans". An
// unknown tag comes back as written.
QString canonicalLanguage(const QString &tag)
{
    for (const char *known : {"ja", "en", "zh-Hans", "zh-Hant", "ko", "ja-Latn"})
        if (isLanguage(tag, QLatin1String(known))) return QString::fromLatin1(known);
    return tag;
}

// Reads the marks fillDestination() leaves: an empty loopVia is a plain destination, one equal to
// the destination is a loop with no turning point to name, and any other is a loop by way of that
// stop.
QString destinationText(const View &v, const QString &language)
{
    const Words &w = wordsFor(language);
    if (v.loopVia.isEmpty()) return v.destination.isEmpty() ? QString() : w.destination.arg(v.destination);
    return v.loopVia == v.destination ? w.loop : w.loopVia.arg(v.loopVia);
}

LcdBoard::LcdBoard(const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_cellRule(defaultCellText),
      m_languages{QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                  QStringLiteral("ko")}
{
    // One shot, because the wait differs each time: to the next minute, page or language. The
    // timeout handler sets it again.
    m_timer.setSingleShot(true);
    // A coarse timer: the picture changes at whole seconds, and a precise one would wake the
    // processor early for nothing.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        emit changed();
        schedule();
    });
}

LcdBoard::~LcdBoard() = default;

void LcdBoard::setCellRule(CellRule r)
{
    // An empty rule brings back the default, so framesShown() can call m_cellRule without testing
    // it.
    m_cellRule = r ? std::move(r) : CellRule(defaultCellText);
    touch();
}

void LcdBoard::setLanguages(const QStringList &languages)
{
    // Kept as written; the same tag in another case is the same language.
    QStringList l{QStringLiteral("ja")};
    // Japanese stays first and repeats are dropped: "en", "JA", "EN" gives "ja", "en".
    for (const QString &t : languages)
        if (!t.isEmpty() && !l.contains(t, Qt::CaseInsensitive)) l.append(t);
    m_languages = l;
    touch();
}

void LcdBoard::setBacklight(int state)
{
    // Clamped to 0..2, the three steps view() turns into a brightness.
    m_backlight = qBound(0, state, 2);
    touch();
}

void LcdBoard::setDelay(int seconds)
{
    // The same delay reported again must not cause a redraw.
    if (seconds == m_delay) return;
    m_delay = seconds;
    touch();
}

void LcdBoard::touch()
{
    emit changed();
    schedule();
}

void LcdBoard::setActive(bool on, const QSizeF &window)
{
    // Only the timer is affected here; changed() is not emitted. The window matters because its
    // size decides how many fares fit a page, and so when pages turn. An invalid size keeps the
    // last one.
    m_active = on;
    if (window.isValid()) m_window = window;
    schedule();
}

void LcdBoard::schedule()
{
    if (!m_active) {
        m_timer.stop();
        return;
    }
    // A negative wait means that time alone changes nothing. The extra 20 ms carry the wake-up
    // past the boundary, so the picture drawn then is the new one: 29500 ms to the minute waits
    // 29520. The cap of one day keeps the value within int.
    const qint64 ms = msToNextChange(m_window);
    if (ms < 0) m_timer.stop();
    else m_timer.start(int(qMin<qint64>(ms + 20, 24 * 3600 * 1000)));
}

// The cells and the strip's name are kept and shown with the stop (stopShown) that always follows
// them: one picture a step, not one for the fares and another for the name.
void LcdBoard::setFare(int cell, qint16 value)
{
    if (cell < 1 || cell > kCells) return;
    // The type stored matters: a fare is kept as a number and setCellText() keeps a string, and
    // the default rule treats the two differently.
    m_cells[std::size_t(cell)] = QVariant::fromValue<qint16>(value);
}

void LcdBoard::setCellText(int cell, const QString &text)
{
    if (cell < 1 || cell > kCells) return;
    m_cells[std::size_t(cell)] = text;
}

void LcdBoard::resetCells(bool lit)
{
    // Unlit cells become invalid values, which framesShown() skips without asking the cell rule. A
    // fare of 0 is still passed to the rule.
    for (int i = 1; i <= kCells; ++i) m_cells[std::size_t(i)] = lit ? QVariant(QStringLiteral("8888")) : QVariant();
}

void LcdBoard::setStopName(const QString &name) { m_stripText = name; }

void LcdBoard::setClockRunning(bool on)
{
    m_clockRunning = on;
    touch();
}

void LcdBoard::lampTest(bool on, const FareData &data)
{
    m_lampTest = on;
    // The address is kept, also when the test ends, and read at every later view, so the data must
    // outlive its use here.
    m_data = &data;
    if (on) {
        // Record 0 together with data is what keeps view() in lamp test mode after m_lampTest has
        // gone false.
        m_record = 0;
        m_namesRoute.reset(); // a route set again reads its names file again
        touch();
    }
    // Its end changes nothing yet: the start screen stays until the first stop is shown.
}

void LcdBoard::stopShown(int record, const FareData &data, bool nightFare)
{
    m_lampTest = false;
    m_data = &data;
    m_record = record;
    m_nightFare = nightFare;
    // Pages and languages are counted from this moment, so each stop starts on the first page in
    // the first language. A cleared display stays cleared: only displayCleared(false) ends that.
    m_shownAt = m_clock.now();
    // The cache key is route and record, so without this the same stop shown again would keep its
    // old fares.
    m_moreFaresAt.reset();
    touch();
}

void LcdBoard::displayCleared(bool on)
{
    m_cleared = on;
    // Time spent cleared must not count, so the cycle starts over when the display returns.
    if (!on) m_shownAt = m_clock.now();
    touch();
}

const StopNames &LcdBoard::names() const
{
    const QString route = m_data ? m_data->state.RouteText : QString();
    // m_namesRoute is an optional so that "nothing loaded yet" differs from an empty route.
    // Readings are dropped with the names, as they were gathered for the old route.
    if (!m_namesRoute || *m_namesRoute != route) {
        m_names = m_namesSource && !route.isEmpty() ? m_namesSource(route) : StopNames();
        m_namesRoute = route;
        m_readings.clear();
    }
    return m_names;
}

QString LcdBoard::readingOf(const QString &stop) const
{
    // names() has to run before the cache is searched, since it empties m_readings when the route
    // has changed. Empty answers are cached too, so a stop without a reading is asked for once.
    const QString r = names().reading(stop);
    if (!r.isEmpty() || !m_readingSource) return r;
    const auto it = m_readings.constFind(stop);
    if (it != m_readings.cend()) return *it;
    return *m_readings.insert(stop, m_readingSource(stop));
}

QString stopNameIn(const StopNames &n, const QString &stop, const QString &language,
                   const std::function<QString()> &reading)
{
    // Fallbacks run from the best name to the stop's own: for "ko" they are the Korean name, the
    // English one, "ja-Latn", the romanised reading, then the Japanese text. The reading is a
    // callback so that it is looked up only when the earlier steps find nothing.
    if (isLanguage(language, QLatin1String("ja")) || stop.isEmpty()) return stop;
    const QString tag = canonicalLanguage(language);
    QString s = n.name(stop, tag);
    if (!s.isEmpty()) return s;
    if (tag == QLatin1String("zh-Hans") || tag == QLatin1String("zh-Hant")) {
        // Chinese readers read the kanji: the other script's name, else the Japanese one.
        s = n.name(stop, tag == QLatin1String("zh-Hans") ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans"));
        return s.isEmpty() ? stop : s;
    }
    s = n.name(stop, QStringLiteral("en"));
    if (s.isEmpty()) s = n.name(stop, QStringLiteral("ja-Latn")); // the feed's own romanisation
    if (!s.isEmpty()) return s;
    s = romanisedName(stop, reading ? reading() : QString());
    return s.isEmpty() ? stop : s;
}

QString kanaShown(const QString &stop, const QString &reading)
{
    // Boards print the reading in hiragana above the name.
    QString r = reading.normalized(QString::NormalizationForm_KC); // half-width kana too
    // Katakana lies 0x60 above hiragana: U+30A2 becomes U+3042. The long vowel mark U+30FC is
    // outside the range and stays. A result equal to the name is dropped below, as it would print
    // the same text twice.
    for (QChar &c : r)
        if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6) c = QChar(char16_t(c.unicode() - 0x60));
    return r != stop ? r : QString();
}

QString LcdBoard::nameIn(const QString &stop, const QString &language) const
{
    return stopNameIn(names(), stop, language, [&] { return readingOf(stop); });
}

std::vector<FareFrame> LcdBoard::framesShown() const
{
    std::vector<FareFrame> frames;
    for (int i = 1; i <= kCells; ++i) {
        // A blanked cell shows nothing whatever its rules (as the LED cell's reset draws it).
        const QVariant &value = m_cells[std::size_t(i)];
        if (!value.isValid()) continue;
        const QString t = m_cellRule(i, value).trimmed();
        if (!t.isEmpty()) frames.push_back({i, t});
    }
    // Tickets beyond the cells, from the route's whole fare table, doubled at night as the cells are.
    // Tickets before the start section are left out as their cells are; -1 follows the last cell's rule.
    const QList<int> &more = moreFares();
    // The list's first entry is ticket 41, so a start section of 43 leaves out its first two. A
    // fare of 0 is no fare.
    const int from = m_data ? int(m_data->state.Section) : 1;
    for (int i = 0; i < more.size(); ++i) {
        const int ticket = kCells + 1 + i;
        if (more[i] == 0 || ticket < from) continue;
        // These fares are doubled here, 250 to 500, while cell values are used as they were set.
        // The product is 64-bit so that doubling cannot overflow.
        const QString t = more[i] == -1 ? m_cellRule(kCells, QVariant::fromValue<qint16>(-1)).trimmed()
                                        : QString::number(qint64(more[i]) * (m_nightFare ? 2 : 1));
        if (!t.isEmpty()) frames.push_back({ticket, t});
    }
    return frames;
}

const QList<int> &LcdBoard::moreFares() const
{
    static const QList<int> none;
    // The fares belong to a stop, so there are none before the first one. The returned reference
    // is to the cache and its contents change with the next stop.
    if (!m_moreFares || !m_data || m_record <= 0) return none;
    const std::pair<QString, int> at{m_data->state.RouteText, m_record};
    if (!m_moreFaresAt || *m_moreFaresAt != at) {
        m_moreFaresShown = m_moreFares(at.first, at.second);
        m_moreFaresAt = at;
    }
    return m_moreFaresShown;
}

namespace {

// The records of the route that can be read, whatever its count says.
int lastRecord(const FareData &d, int atLeast)
{
    // The lower bound wins over a count that is too small: record 5 with a count of 0 gives 5,
    // which makes that stop the last one.
    return qBound(atLeast, int(d.state.RecordCount), FareTable::kSize);
}

QString stopName(const FareData &d, int record)
{
    return record >= 1 && record <= FareTable::kSize ? d.table.record(record).StopName : QString();
}

QString routeShown(const QString &routeText)
{
    // The last character is kept, so "007" becomes "7" and "000" becomes "0".
    QString r = routeText;
    while (r.size() > 1 && r.startsWith(QLatin1Char('0'))) r.remove(0, 1);
    return r;
}

} // namespace

QStringList LcdBoard::cycleLanguages() const
{
    QStringList out;
    // Languages other than Japanese and English take a turn only if the names file has the next
    // stop in them, so the length of the cycle can differ from stop to stop.
    const bool stops = !m_cleared && !m_lampTest && m_record > 0 && m_data;
    const QString next = stops ? stopName(*m_data, m_record) : QString();
    for (const QString &l : m_languages) {
        if (isLanguage(l, QLatin1String("ja")) || isLanguage(l, QLatin1String("en"))) out.append(l);
        else if (stops && !names().name(next, canonicalLanguage(l)).isEmpty()) out.append(l);
    }
    return out;
}

View LcdBoard::view(const QSizeF &window) const
{
    View v;
    // OFF is the theme as made; the backlight's steps brighten it.
    v.brightness = m_backlight == 0 ? 100 : m_backlight == 1 ? 108 : 116;
    const QDateTime now = m_clock.now();
    if (m_clockRunning) v.clock = now.time().toString(QStringLiteral("HH:mm"));
    // Cleared comes before everything else and hides the clock too.
    if (m_cleared) {
        v.mode = Mode::Cleared;
        v.clock.clear();
        return v;
    }
    if (m_data) {
        v.route = routeShown(m_data->state.RouteText);
        fillDestination(v);
    }
    if (m_lampTest || (m_data && m_record <= 0)) {
        v.mode = Mode::LampTest;
        return v;
    }
    if (!m_data || m_record <= 0) return v;
    v.mode = Mode::Stops;
    const QStringList languages = cycleLanguages();
    const qint64 elapsed = m_shownAt.isValid() ? m_shownAt.msecsTo(now) : 0;
    const std::vector<FareFrame> frames = framesShown();
    v.grid = fitGrid(fareTableRects(screensFor(window).left).grid, int(frames.size()));
    // At least one page, so that the languages still take turns when there are no fares.
    const Cycle cycle{qMax(1, v.grid.pages), int(languages.size())};
    v.page = cycle.pageAt(elapsed);
    v.language = languages.value(cycle.languageAt(elapsed), QStringLiteral("ja"));
    const int first = v.page * v.grid.perPage;
    // Only the current page is handed out: with 12 a page, page 1 of 30 frames holds indices 12 to
    // 23.
    for (int i = first; i < int(frames.size()) && i < first + v.grid.perPage; ++i) v.frames.push_back(frames[std::size_t(i)]);
    v.nightFare = m_nightFare;
    fillStop(v, m_record);
    // Under a minute nothing is said. 89 seconds gives 1 minute and 90 gives 2.
    if (m_delay >= 60) {
        // Boards round a delay to the minute and say it is about that.
        const int minutes = (m_delay + 30) / 60;
        v.delay = isLanguage(v.language, QLatin1String("ja")) ? QStringLiteral("約%1分遅れ").arg(minutes)
                                                               : QStringLiteral("About %1 min late").arg(minutes);
    }
    return v;
}

void LcdBoard::fillStop(View &v, int record) const
{
    // v.language must be set before this runs, because the names below are looked up in it.
    const int last = lastRecord(*m_data, record);
    const QString next = stopName(*m_data, record);
    v.atLastStop = record >= last;
    v.nextStop = nameIn(next, v.language);
    v.currentStop = next; // the fare table's header stays in Japanese
    v.nextReading.clear();
    if (isLanguage(v.language, QLatin1String("ja"))) {
        v.nextReading = kanaShown(next, readingOf(next));
    }
    v.after.clear();
    // Up to two stops follow, fewer near the end: at record 3 of 4 there is one.
    for (int k = record + 1; k <= last && v.after.size() < 2; ++k) v.after.append(nameIn(stopName(*m_data, k), v.language));
    fillDestination(v);
}

void LcdBoard::fillDestination(View &v) const
{
    const int last = lastRecord(*m_data, 1);
    const QString end = stopName(*m_data, last);
    v.destination = nameIn(end, v.language);
    v.loopVia.clear();
    // A route that ends where it began goes round: named by the stop halfway, where it turns.
    if (last >= 3 && !end.isEmpty() && end == stopName(*m_data, 1)) {
        // With 7 records the turn is record 4, with 6 it is record 3. If that stop has no name or
        // is the terminus itself, loopVia repeats the destination to mean a loop without a turning
        // point.
        const QString turn = stopName(*m_data, (last + 1) / 2);
        v.loopVia = turn.isEmpty() || turn == end ? v.destination : nameIn(turn, v.language);
    }
}

View LcdBoard::upcomingView(const QSizeF &window) const
{
    View v = view(window);
    // Stops mode implies that m_data is set, so the mode must be tested before it is read. At the
    // last stop there is nothing upcoming and the View is empty.
    if (v.mode != Mode::Stops || m_record >= lastRecord(*m_data, m_record)) return View();
    v.language = QStringLiteral("ja");
    v.page = 0;
    fillStop(v, m_record + 1);
    return v;
}

qint64 LcdBoard::msToNextChange(const QSizeF &window) const
{
    if (m_cleared) return -1;
    const QDateTime now = m_clock.now();
    qint64 ms = -1;
    if (m_clockRunning) {
        const QTime t = now.time();
        // At 20.5 seconds past the minute this is 39500 ms.
        ms = 60000 - (t.second() * 1000 + t.msec());
    }
    if (!m_lampTest && m_data && m_record > 0) {
        const qint64 elapsed = m_shownAt.isValid() ? qMax<qint64>(0, m_shownAt.msecsTo(now)) : 0;
        const int frames = int(framesShown().size());
        const FareGrid grid = fitGrid(fareTableRects(screensFor(window).left).grid, frames);
        const Cycle cycle{qMax(1, grid.pages), int(cycleLanguages().size())};
        const qint64 next = cycle.nextChange(elapsed);
        // Whichever comes first wins, the minute or the page and language cycle. -1 from both
        // means no timer is needed.
        if (next >= 0) ms = ms < 0 ? next - elapsed : qMin(ms, next - elapsed);
    }
    return ms;
}

} // namespace kz::lcd
