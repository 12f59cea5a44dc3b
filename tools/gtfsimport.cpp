// import-gtfs: a GTFS-JP feed into fare data files, announcement files, a reading dictionary and a
// summary of what was made.
#include "faretool.h"

#include "gtfs/boardplan.h"
#include "gtfs/feed.h"
#include "platform/cp932.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace kz::faretool {
namespace {

// Progress on standard error: a bar redrawn in place on a terminal, a few plain lines otherwise.
class Progress {
public:
    Progress(QIODevice &err, bool terminal) : m_err(err), m_terminal(terminal) {}
    ~Progress() { finishLine(); }

    void begin(const QString &table, qint64 size)
    {
        if (!m_terminal) finishLine(); // on a terminal one bar is redrawn for every table
        m_table = table;
        m_size = size;
        m_shown = -1;
        if (!m_terminal && size >= kLarge)
            put(QStringLiteral("kazami-fare: %1 を読んでいます（%2 MB）\n").arg(table).arg(double(size) / 1e6, 0, 'f', 1));
        advance(0);
    }
    void advance(qint64 done)
    {
        if (m_size <= 0) return;
        const int percent = int(std::min<qint64>(100, done * 100 / m_size));
        if (m_terminal) {
            if (percent == m_shown) return;
            m_shown = percent;
            const int filled = percent * kWidth / 100;
            put(QStringLiteral("\r%1 [%2%3] %4%").arg(m_table.leftJustified(20), QString(filled, QLatin1Char('#')),
                                                       QString(kWidth - filled, QLatin1Char('.')))
                    .arg(percent, 3));
            m_open = true;
        } else if (m_size >= kLarge && percent / 25 > m_shown / 25 && percent > 0) {
            m_shown = percent;
            put(QStringLiteral("kazami-fare: %1 %2%\n").arg(m_table).arg(percent / 25 * 25));
        }
    }
    void note(const QString &text)
    {
        finishLine();
        put(QStringLiteral("kazami-fare: %1\n").arg(text));
    }
    void finishLine()
    {
        if (m_open) put(QStringLiteral("\n"));
        m_open = false;
    }

private:
    static constexpr qint64 kLarge = 1 << 20;
    static constexpr int kWidth = 30;
    void put(const QString &s)
    {
        m_err.write(s.toUtf8());
        if (auto *f = qobject_cast<QFile *>(&m_err)) f->flush();
    }
    QIODevice &m_err;
    bool m_terminal;
    QString m_table;
    qint64 m_size = 0;
    int m_shown = -1;
    bool m_open = false;
};

QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QList<Stop> hy3Stops(const gtfs::Pattern &p)
{
    QList<Stop> stops;
    int ticket = 0;
    for (const gtfs::PatternStop &ps : p.stops) {
        Stop s;
        s.name = cp932::encode(ps.name);
        s.ticketNo = qint16(++ticket);
        std::copy(ps.fares.begin(), ps.fares.end(), s.columns.begin());
        stops.append(s);
    }
    return stops;
}

} // namespace

QByteArray tapeCsv(const QStringList &lines)
{
    QByteArray out;
    for (QString l : lines) {
        // The board's line reader knows quotes only around a field, not doubled inside one.
        l.replace(QLatin1Char('"'), QChar(0x201D));
        out += cp932::encode(csvField(l)) + ",1,0\r\n";
    }
    return out;
}

QByteArray readingsCsv(const QList<std::pair<QString, QString>> &readings)
{
    QString text;
    for (const auto &[word, reading] : readings) text += csvField(word) + QLatin1Char(',') + csvField(reading) + QLatin1Char('\n');
    return text.toUtf8();
}

static QByteArray routesCsv(const gtfs::Feed &feed, const gtfs::BoardPlan &plan)
{
    QString text = QStringLiteral("系統番号,路線ID,路線名,行先・方向,始発,終着,停留所数,便ID,備考\n");
    for (const gtfs::Pattern &p : plan.patterns) {
        const gtfs::GtfsRoute &r = feed.routes[std::size_t(p.route)];
        const QString name = !r.longName.isEmpty() ? r.longName : r.shortName;
        const QStringList fields{p.number ? QString::number(p.number) : QString(),
                                 r.id,
                                 name,
                                 p.headsign,
                                 p.stops.front().name,
                                 p.stops.back().name,
                                 QString::number(p.stops.size()),
                                 p.tripIds.join(QLatin1Char(';')),
                                 p.notes.join(QStringLiteral(" / "))};
        QStringList quoted;
        for (const QString &f : fields) quoted.append(csvField(f));
        text += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

int importGtfs(const QString &feedPath, const QString &outDir, const std::optional<QDate> &date, bool force,
               QIODevice &out, QIODevice &err)
{
    auto fail = [&](const QString &message) {
        err.write(QStringLiteral("kazami-fare: %1\n").arg(message).toUtf8());
        return int(ExitBadData);
    };
    const auto *errFile = qobject_cast<QFile *>(&err);
    Progress progress(err, errFile && errFile->handle() == STDERR_FILENO && ::isatty(STDERR_FILENO));
    QElapsedTimer clock;
    clock.start();

    gtfs::Feed feed;
    gtfs::BoardPlan plan;
    try {
        const auto source = gtfs::openFeed(feedPath);
        gtfs::ReadProgress rp;
        rp.begin = [&](const QString &t, qint64 size) { progress.begin(t, size); };
        rp.advance = [&](qint64 done) { progress.advance(done); };
        feed = gtfs::readFeed(*source, rp);
        progress.finishLine();
        plan = gtfs::planBoard(feed, date);
    } catch (const gtfs::FeedError &e) {
        progress.finishLine();
        return fail(QStringLiteral("フィード「%1」を取り込めません。何も書き込んでいません。\n  %2").arg(feedPath, e.toString()));
    }

    // Every output, decided before the first is written.
    struct Output {
        QString name;
        QByteArray data;
    };
    std::vector<Output> outputs;
    int written = 0;
    for (const gtfs::Pattern &p : plan.patterns) {
        if (!p.number) continue;
        ++written;
        outputs.push_back({QStringLiteral("%1.hy3").arg(p.number), encodeHy3(hy3Stops(p))});
        outputs.push_back({QStringLiteral("%1tp.csv").arg(p.number), tapeCsv(p.announcements())});
    }
    outputs.push_back({QStringLiteral("readings.csv"), readingsCsv(plan.readings)});
    outputs.push_back({QStringLiteral("routes.csv"), routesCsv(feed, plan)}); // last: it says what was made

    const QFileInfo dirInfo(outDir);
    if (dirInfo.exists() && !dirInfo.isDir()) return fail(QStringLiteral("出力先「%1」はフォルダーではありません。").arg(outDir));
    const QDir dir(outDir);
    if (!force) {
        QStringList existing;
        for (const Output &o : outputs)
            if (QFileInfo::exists(dir.filePath(o.name))) existing.append(o.name);
        if (!existing.isEmpty())
            return fail(QStringLiteral("出力先「%1」に既にファイルがあります（%2%3）。何も書き込んでいません。上書きするには --force を付けてください。")
                            .arg(outDir, existing.mid(0, 5).join(QStringLiteral("、")),
                                 existing.size() > 5 ? QStringLiteral(" ほか%1件").arg(existing.size() - 5) : QString()));
    }
    if (!QDir().mkpath(outDir)) return fail(QStringLiteral("出力先のフォルダー「%1」を作れません。").arg(outDir));
    for (const Output &o : outputs) {
        QString error;
        if (!saveAtomically(dir.filePath(o.name), o.data, &error)) return fail(error);
    }

    int over40 = 0;
    int skipped = 0;
    int changed = 0;
    for (const gtfs::Pattern &p : plan.patterns) {
        if (!p.number) ++skipped;
        if (p.stops.size() > std::size_t(gtfs::kFareCells)) ++over40;
        if (!p.nameChanges.isEmpty()) ++changed;
    }
    if (feed.containsRulesIgnored)
        progress.note(QStringLiteral("通過ゾーン（contains_id）による運賃規則%1件は使っていません。").arg(feed.containsRulesIgnored));
    if (!feed.hasFares) progress.note(QStringLiteral("運賃の規則（fare_attributes.txt、fare_rules.txt）がないため、運賃は空欄です。"));
    QString summary = QStringLiteral("「%1」に系統%2件（.hy3 と tp.csv）、readings.csv（読み%3件）、routes.csv を書き込みました。\n")
                          .arg(outDir).arg(written).arg(plan.readings.size());
    summary += QStringLiteral("停留所%1、路線%2、便%3（うち使った便%4）、停車%5件を読みました（%6秒）。\n")
                   .arg(feed.stops.size()).arg(feed.routes.size()).arg(feed.trips.size()).arg(plan.tripsUsed)
                   .arg(feed.stopTimes).arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
    if (over40) summary += QStringLiteral("停留所が40を超える系統%1件: 整理券41以降の運賃は表示できません（routes.csv の備考）。\n").arg(over40);
    if (skipped) summary += QStringLiteral("書き出さなかった系統%1件（routes.csv の備考）。\n").arg(skipped);
    if (changed) summary += QStringLiteral("停留所名の文字を置き換えた系統%1件（routes.csv の備考）。\n").arg(changed);
    out.write(summary.toUtf8());
    return ExitOk;
}

} // namespace kz::faretool
