// import-gtfs: a GTFS-JP feed into fare data files, announcement files, a reading dictionary and a
// summary of what was made.
#include "faretool.h"

#include "fare/fullfaretable.h"

#include "gtfs/boardplan.h"
#include "gtfs/feed.h"
#include "gtfs/memory.h"
#include "gtfs/stopnames.h"
#include "lcd/stopnames.h"
#include "platform/cp932.h"
#include "platform/safefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

QString routesHeader() { return QStringLiteral("系統番号,路線ID,路線名,行先・方向,始発,終着,停留所数,便ID,備考\n"); }

QString routesLine(const gtfs::Feed &feed, const gtfs::Pattern &p)
{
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
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// The files one written pattern gives. Every output of a pattern is named here and written in
// writePattern below; the last, the whole fare table, only for a pattern of more than 40 stops.
QStringList patternOutputs(int number)
{
    return {QStringLiteral("%1.hy3").arg(number), QStringLiteral("%1tp.csv").arg(number),
            lcd::StopNames::fileName(QString::number(number)), fare::FullFareTable::fileName(QString::number(number))};
}

QByteArray randomName()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(6, '0');
    for (char &c : s) c = chars[QRandomGenerator::global()->bounded(62)];
    return s;
}

constexpr char kStageMark[] = ".kazami-new-";

// Removes the staging folders in folder whose names start with prefix and that no living import
// holds locked (a killed import's lock went with it).
void removeDeadStages(const QString &folder, const QByteArray &prefix)
{
    const QByteArray f = QFile::encodeName(folder);
    DIR *dir = ::opendir(f.constData());
    if (!dir) return;
    QStringList dead;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6) continue;
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) dead.append(QDir(folder).filePath(QFile::decodeName(name)));
        ::close(fd);
    }
    ::closedir(dir);
    for (const QString &d : dead) QDir(d).removeRecursively();
}

// The outputs of one import, written into a fresh folder beside OUTDIR and moved into place only
// when every one is complete. Until then, and after any failure, OUTDIR is as it was.
class Staging {
public:
    explicit Staging(const QString &outDir) : m_outDir(outDir) {}
    ~Staging() { removeStage(); }

    // Makes the fresh folder: beside OUTDIR, or inside it when its parent takes no new folder.
    bool begin(QString *error)
    {
        const QFileInfo info(m_outDir);
        m_exists = info.exists();
        m_target = m_exists ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        const QString parent = QFileInfo(m_target).absolutePath();
        const QByteArray base = QFile::encodeName(QFileInfo(m_target).fileName());
        if (!m_exists && !QDir().mkpath(parent)) {
            *error = QStringLiteral("出力先のフォルダー「%1」を作れません。").arg(m_outDir);
            return false;
        }
        removeDeadStages(parent, "." + base + kStageMark);
        if (m_exists) removeDeadStages(m_target, kStageMark);
        int e = 0;
        if (!makeStage(parent, "." + base + kStageMark, &e) && m_exists && !makeStage(m_target, kStageMark, &e)) {
            *error = QStringLiteral("出力先「%1」の隣に作業用のフォルダーを作れません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        if (!m_exists && m_stage.isEmpty()) {
            *error = QStringLiteral("出力先のフォルダー「%1」を作れません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        return true;
    }

    QString stagePath(const QString &name) const { return QDir(m_stage).filePath(name); }
    QString finalPath(const QString &name) const { return QDir(m_outDir).filePath(name); }

    // A written file, to be moved into place at the end.
    void add(const QString &name) { m_names.append(name); }

    // A failure's message, naming the file where the user will look for it.
    QString writeError(const QString &name, const WriteResult &r) const
    {
        return QStringLiteral("「%1」を書き込めません（%2）。").arg(finalPath(name), systemReason(r.error));
    }

    bool write(const QString &name, const QByteArray &data, QString *error)
    {
        SafeFileWriter w(stagePath(name), SafeFileWriter::InFreshFolder);
        w.write(data);
        const WriteResult r = w.commit();
        if (!r) {
            *error = writeError(name, r);
            return false;
        }
        add(name);
        return true;
    }

    // Moves the outputs into place: the whole folder when OUTDIR is new, else file by file with the
    // files they replace set aside, and put back should any move fail.
    bool finish(QString *error)
    {
        // Every output on disk before any is published.
        if (const int e = syncFileSystem(m_stage)) {
            *error = QStringLiteral("出力先「%1」に書き込めません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        if (!m_exists) {
            // A staging folder inside a new OUTDIR cannot be: begin() made it beside.
            if (::rename(QFile::encodeName(m_stage).constData(), QFile::encodeName(m_target).constData()) == 0) {
                releaseStage();
                syncFolder(QFileInfo(m_target).absolutePath());
                return true;
            }
            // Made meanwhile (another import into the same new folder): the files go in one by one.
            if ((errno != EEXIST && errno != ENOTEMPTY) || !QFileInfo(m_target).isDir()) {
                *error = QStringLiteral("出力先のフォルダー「%1」を作れません（%2）。").arg(m_outDir, systemReason(errno));
                return false;
            }
            m_exists = true;
        }
        for (const QString &name : m_names) {
            struct stat st {};
            if (::lstat(QFile::encodeName(QDir(m_target).filePath(name)).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                *error = QStringLiteral("「%1」は同じ名前のフォルダーです。").arg(finalPath(name));
                return false;
            }
        }
        // Two imports into one folder move their sets one after the other, never mixed.
        const int folderLock = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderLock >= 0) ::flock(folderLock, LOCK_EX);
        const auto unlock = qScopeGuard([folderLock] {
            if (folderLock >= 0) ::close(folderLock);
        });
        const QString aside = QDir(m_stage).filePath(QStringLiteral(".replaced"));
        if (!QDir().mkdir(aside)) {
            *error = QStringLiteral("出力先「%1」に書き込めません（%2）。").arg(m_outDir, systemReason(errno));
            return false;
        }
        QStringList setAside, moved;
        auto path = [](const QString &dir, const QString &name) { return QFile::encodeName(QDir(dir).filePath(name)); };
        for (const QString &name : m_names) {
            int e = 0;
            struct stat st {};
            const bool old = ::lstat(path(m_target, name).constData(), &st) == 0;
            if (old && ::rename(path(m_target, name).constData(), path(aside, name).constData()) != 0) e = errno;
            else if (old) setAside.append(name);
            if (!e && ::rename(path(m_stage, name).constData(), path(m_target, name).constData()) != 0) e = errno;
            else if (!e) moved.append(name);
            if (e) {
                for (const QString &n : moved) ::rename(path(m_target, n).constData(), path(m_stage, n).constData());
                for (const QString &n : setAside) ::rename(path(aside, n).constData(), path(m_target, n).constData());
                *error = QStringLiteral("「%1」を置けません（%2）。").arg(finalPath(name), systemReason(e));
                return false;
            }
        }
        syncFolder(m_target);
        return true;
    }

private:
    bool makeStage(const QString &folder, const QByteArray &prefix, int *error)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString dir = QDir(folder).filePath(QFile::decodeName(prefix + randomName()));
            const QByteArray d = QFile::encodeName(dir);
            // 0777 less the umask: the folder becomes OUTDIR itself when there is none yet.
            if (::mkdir(d.constData(), 0777) != 0) {
                if (errno == EEXIST) continue;
                *error = errno;
                return false;
            }
            // Held until the end so that another import leaves it alone; another's cleaning between
            // mkdir and lock took it away, which the check sees.
            const int lock = ::open(d.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (lock < 0) {
                *error = errno;
                ::rmdir(d.constData());
                return false;
            }
            // A file system without locks: the folder goes unlocked, as the temporaries do.
            const bool locked = ::flock(lock, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
            struct stat held {};
            struct stat named {};
            if (!locked || ::fstat(lock, &held) != 0 || ::lstat(d.constData(), &named) != 0 || held.st_ino != named.st_ino ||
                held.st_dev != named.st_dev) {
                if (!locked) ::rmdir(d.constData());
                ::close(lock);
                continue;
            }
            m_lock = lock;
            m_stage = dir;
            return true;
        }
        *error = EEXIST;
        return false;
    }
    static void syncFolder(const QString &folder)
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    void releaseStage()
    {
        m_stage.clear();
        if (m_lock >= 0) ::close(m_lock);
        m_lock = -1;
    }
    void removeStage()
    {
        if (!m_stage.isEmpty()) QDir(m_stage).removeRecursively();
        releaseStage();
    }

    QString m_outDir;
    QString m_target; // OUTDIR with links resolved
    QString m_stage;
    bool m_exists = false;
    int m_lock = -1;
    QStringList m_names;
};

} // namespace

fare::FullFareTable fullFareTable(const gtfs::Pattern &p, const gtfs::FareFinder &fares)
{
    const int n = int(p.stops.size());
    fare::FullFareTable table(n, n);
    for (int stop = 1; stop <= n; ++stop) {
        table.setStopName(stop, p.stops[std::size_t(stop - 1)].name);
        // The first 40 as the .hy3 has them; the rest from the rules the same way.
        for (int k = 1; k < stop; ++k) {
            if (k <= gtfs::kFareCells) {
                table.setFare(k, stop, p.stops[std::size_t(stop - 1)].fares[std::size_t(k - 1)]);
            } else if (const std::optional<int> f = fares.fare(p.route, p.stops[std::size_t(k - 1)].stop, p.stops[std::size_t(stop - 1)].stop)) {
                table.setFare(k, stop, qint16(*f));
            }
        }
    }
    return table;
}

namespace {

// Writes one pattern's outputs into the staging folder.
bool writePattern(Staging &stage, const gtfs::Pattern &p, const gtfs::FareFinder &fares,
                  const gtfs::StopTranslations &translations, QString *error)
{
    const QStringList names = patternOutputs(p.number);
    QString refused;
    const QByteArray hy3 = encodeHy3(hy3Stops(p), &refused);
    if (hy3.isEmpty()) {
        *error = QStringLiteral("「%1」: %2").arg(stage.finalPath(names[0]), refused);
        return false;
    }
    if (!stage.write(names[0], hy3, error) || !stage.write(names[1], tapeCsv(p.announcements()), error) ||
        !stage.write(names[2], namesCsv(p, translations), error))
        return false;
    return p.stops.size() <= std::size_t(gtfs::kFareCells) || stage.write(names[3], fullFareTable(p, fares).toCsv(), error);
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

QByteArray namesCsv(const gtfs::Pattern &p, const gtfs::StopTranslations &translations)
{
    lcd::StopNames names;
    names.addLanguages(translations.languages);
    for (const gtfs::PatternStop &ps : p.stops) {
        lcd::StopNameRow row{ps.name, ps.reading, {}};
        for (const QString &l : translations.languages) {
            const QString n = translations.name(ps.stop, l);
            if (!n.isEmpty()) row.names.insert(l, n);
        }
        names.add(std::move(row));
    }
    return names.toCsv();
}

QByteArray readingsCsv(const QList<std::pair<QString, QString>> &readings)
{
    QString text;
    for (const auto &[word, reading] : readings) text += csvField(word) + QLatin1Char(',') + csvField(reading) + QLatin1Char('\n');
    return text.toUtf8();
}

int importGtfs(const QString &feedPath, const QString &outDir, const std::optional<QDate> &date, bool force,
               QIODevice &out, QIODevice &err)
{
    auto fail = [&](const QString &message) {
        err.write(QStringLiteral("kazami-fare: %1\n").arg(message).toUtf8());
        return int(ExitBadData);
    };
    const QString nothing = QStringLiteral("出力先「%1」には何も書き込んでいません。").arg(outDir);
    const auto *errFile = qobject_cast<QFile *>(&err);
    Progress progress(err, errFile && errFile->handle() == STDERR_FILENO && ::isatty(STDERR_FILENO));
    QElapsedTimer clock;
    clock.start();

    gtfs::Feed feed;
    gtfs::BoardPlan plan;
    gtfs::StopTranslations translations;
    try {
        const auto source = gtfs::openFeed(feedPath);
        gtfs::ReadProgress rp;
        rp.begin = [&](const QString &t, qint64 size) { progress.begin(t, size); };
        rp.advance = [&](qint64 done) { progress.advance(done); };
        feed = gtfs::readFeed(*source, rp);
        translations = gtfs::readStopTranslations(*source, feed);
        progress.finishLine();
        plan = gtfs::planBoard(feed, date);
    } catch (const gtfs::FeedError &e) {
        progress.finishLine();
        return fail(QStringLiteral("フィード「%1」を取り込めません。何も書き込んでいません。\n  %2").arg(feedPath, e.toString()));
    }

    const QFileInfo dirInfo(outDir);
    if (dirInfo.exists() && !dirInfo.isDir()) return fail(QStringLiteral("出力先「%1」はフォルダーではありません。").arg(outDir));
    if (!force && dirInfo.exists()) {
        const QDir dir(outDir);
        QStringList existing;
        auto look = [&](const QString &name) {
            if (QFileInfo::exists(dir.filePath(name))) existing.append(name);
        };
        for (const gtfs::PatternPlan &p : plan.patterns)
            if (p.number)
                for (const QString &name : patternOutputs(p.number)) look(name);
        look(QStringLiteral("readings.csv"));
        look(QStringLiteral("routes.csv"));
        if (!existing.isEmpty())
            return fail(QStringLiteral("出力先「%1」に既にファイルがあります（%2%3）。何も書き込んでいません。上書きするには --force を付けてください。")
                            .arg(outDir, existing.mid(0, 5).join(QStringLiteral("、")),
                                 existing.size() > 5 ? QStringLiteral(" ほか%1件").arg(existing.size() - 5) : QString()));
    }

    Staging stage(outDir);
    QString error;
    if (!stage.begin(&error)) return fail(error + nothing);

    // Pattern by pattern: one pattern's outputs are in memory at a time. routes.csv, which says
    // what was made, grows line by line and is committed last.
    const QString routesName = QStringLiteral("routes.csv");
    SafeFileWriter routes(stage.stagePath(routesName), SafeFileWriter::InFreshFolder);
    routes.write(routesHeader().toUtf8());
    int written = 0;
    int over40 = 0;
    int skipped = 0;
    int changed = 0;
    try {
        gtfs::PatternMaker maker(feed);
        for (const gtfs::PatternPlan &planned : plan.patterns) {
            gtfs::checkMemory(QStringLiteral("stop_times.txt"), 0);
            const gtfs::Pattern p = maker.make(planned);
            if (p.number) {
                if (!writePattern(stage, p, maker.fares(), translations, &error)) return fail(error + nothing);
                ++written;
            } else {
                ++skipped;
            }
            if (p.number && p.stops.size() > std::size_t(gtfs::kFareCells)) ++over40;
            if (!p.nameChanges.isEmpty()) ++changed;
            routes.write(routesLine(feed, p).toUtf8());
        }
    } catch (const gtfs::FeedError &e) {
        return fail(QStringLiteral("フィード「%1」を取り込めません。何も書き込んでいません。\n  %2").arg(feedPath, e.toString()));
    }
    const QByteArray readings = readingsCsv(plan.readings);
    if (!stage.write(QStringLiteral("readings.csv"), readings, &error)) return fail(error + nothing);
    if (const WriteResult r = routes.commit(); !r) return fail(stage.writeError(routesName, r) + nothing);
    stage.add(routesName); // last: it says what was made
    if (!stage.finish(&error)) return fail(error + nothing);

    if (feed.containsRulesIgnored)
        progress.note(QStringLiteral("通過ゾーン（contains_id）による運賃規則%1件は使っていません。").arg(feed.containsRulesIgnored));
    if (!feed.hasFares) progress.note(QStringLiteral("運賃の規則（fare_attributes.txt、fare_rules.txt）がないため、運賃は空欄です。"));
    QString summary = QStringLiteral("「%1」に系統%2件（.hy3、tp.csv と names.csv）、readings.csv（読み%3件）、routes.csv を書き込みました。\n")
                          .arg(outDir).arg(written).arg(plan.readings.size());
    summary += QStringLiteral("停留所%1、路線%2、便%3（うち使った便%4）、停車%5件を読みました（%6秒）。\n")
                   .arg(feed.stops.size()).arg(feed.routes.size()).arg(feed.trips.size()).arg(plan.tripsUsed)
                   .arg(feed.stopTimes).arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
    if (over40) summary += QStringLiteral("停留所が40を超える系統%1件: 運賃表示器に出ない整理券41以降の運賃は Nfares.csv に書きました。\n").arg(over40);
    if (skipped) summary += QStringLiteral("書き出さなかった系統%1件（routes.csv の備考）。\n").arg(skipped);
    if (changed) summary += QStringLiteral("停留所名の文字を置き換えた系統%1件（routes.csv の備考）。\n").arg(changed);
    // The board's reader takes a reading dictionary of 4 MiB at most (sound/tapefile.h).
    constexpr qint64 kReadingDictionaryMaxBytes = 4 * 1024 * 1024;
    if (readings.size() > kReadingDictionaryMaxBytes)
        summary += QStringLiteral("readings.csv は %1 バイトで、読みの辞書として読める 4 MiB を超えています。"
                                  "yomi.csv として使うには、使う停留所の行だけに分けてください。\n")
                       .arg(readings.size());
    out.write(summary.toUtf8());
    return ExitOk;
}

} // namespace kz::faretool
