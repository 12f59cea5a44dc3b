// import-gtfs: a GTFS-JP feed into fare data files, announcement files, a reading dictionary and a
// summary of what was made.
#include "faretool.h"

#include "chart/chartpainter.h"
#include "chart/farechart.h"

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
#include <QGuiApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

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
    // The terminal flag is decided by the caller and picks between the two styles of output for
    // the whole life of the object.
    Progress(QIODevice &err, bool terminal) : m_err(err), m_terminal(terminal) {}
    ~Progress() { finishLine(); }

    void begin(const QString &table, qint64 size)
    {
        if (!m_terminal) finishLine(); // on a terminal one bar is redrawn for every table
        m_table = table;
        m_size = size;
        // No percentage equals -1, so the advance(0) below draws the empty bar on a terminal at
        // once. In plain mode -1 / 25 is 0, so nothing is printed for 0%.
        m_shown = -1;
        if (!m_terminal && size >= kLarge)
            put(QStringLiteral("kazami-fare: %1 を読んでいます（%2 MB）\n").arg(table).arg(double(size) / 1e6, 0, 'f', 1));
        advance(0);
    }
    // Takes the amount read so far, not an increment, and is cheap to call often: it writes only
    // when the visible state changes. A table of size 0 is passed over, which also keeps the
    // division defined.
    void advance(qint64 done)
    {
        if (m_size <= 0) return;
        const int percent = int(std::min<qint64>(100, done * 100 / m_size));
        if (m_terminal) {
            // On a terminal a redraw happens only when the whole percentage changes, however many
            // calls arrive in between.
            if (percent == m_shown) return;
            m_shown = percent;
            // Integer scaling onto the 30 cells: 50% gives 15 marks and 15 dots, 99% gives 29
            // marks, so the bar is full only at 100%. The name is padded to 20 characters so that
            // a short name covers the longer one drawn before it.
            const int filled = percent * kWidth / 100;
            put(QStringLiteral("\r%1 [%2%3] %4%").arg(m_table.leftJustified(20), QString(filled, QLatin1Char('#')),
                                                       QString(kWidth - filled, QLatin1Char('.')))
                    .arg(percent, 3));
            // The bar has no line end; this flag tells finishLine() that one is owed before other
            // text is written.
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
    // Ends an open bar line once; further calls do nothing. Text written to the same device must
    // come after this call, or it lands on the end of the bar.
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
        // QFile buffers what it is given, so without the flush a bar could show up late or in
        // bursts. Other devices, such as a memory buffer, are left as they are.
        if (auto *f = qobject_cast<QFile *>(&m_err)) f->flush();
    }
    QIODevice &m_err;
    bool m_terminal;
    QString m_table;
    qint64 m_size = 0;
    int m_shown = -1;
    bool m_open = false;
};

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside it: a"b becomes "a""b". Other text is returned unchanged.
QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Ticket numbers are the stop's position counted from 1. The columns after the copied fares keep
// the 0 that Stop gives them. std::copy checks no bounds, so a stop must not carry more fares than
// FareRecord::kColumns. The number of stops is not limited here; encodeHy3() refuses a list that
// is too long.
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

// The nine headings must stay in the order of the fields built in routesLine().
QString routesHeader() { return QStringLiteral("系統番号,路線ID,路線名,行先・方向,始発,終着,停留所数,便ID,備考\n"); }

// One line of routes.csv in UTF-8, the trip ids put in one by one (a pattern may have two million).
QByteArray routesLine(const gtfs::Feed &feed, const gtfs::Pattern &p)
{
    const gtfs::GtfsRoute &r = feed.routes[std::size_t(p.route)];
    const QString name = !r.longName.isEmpty() ? r.longName : r.shortName;
    QByteArray line;
    for (const QString &f : {p.number ? QString::number(p.number) : QString(), r.id, name, p.headsign, p.stops.front().name,
                             p.stops.back().name, QString::number(p.stopCount)})
        line += csvField(f).toUtf8() + ',';
    const bool quote = std::any_of(p.tripIds.begin(), p.tripIds.end(), [](const QString &id) { return csvField(id) != id; });
    if (quote) line += '"';
    for (qsizetype i = 0; i < p.tripIds.size(); ++i) {
        if (i) line += ';';
        QString id = p.tripIds[i];
        if (quote) id.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += id.toUtf8();
    }
    if (quote) line += '"';
    line += ',' + csvField(p.notes.join(QStringLiteral(" / "))).toUtf8() + '\n';
    return line;
}

// The files one written pattern gives. Every output of a pattern is named here and written in
// writePattern below; the whole fare table only for a pattern of more than 40 stops, the fare chart
// only with --charts.
QStringList patternOutputs(int number)
{
    return {QStringLiteral("%1.hy3").arg(number), QStringLiteral("%1tp.csv").arg(number),
            lcd::StopNames::fileName(QString::number(number)), fare::FullFareTable::fileName(QString::number(number)),
            QStringLiteral("%1chart.pdf").arg(number)};
}

// Six characters out of 62 (26 + 26 + 10); bounded(62) stops short of the string's closing zero.
// removeDeadStages() recognises staging folders by this length, so the two must change together.
QByteArray randomName()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(6, '0');
    for (char &c : s) c = chars[QRandomGenerator::global()->bounded(62)];
    return s;
}

constexpr char kStageMark[] = ".kazami-new-";
// A replaced folder that held something neither set had, whose name was taken in the new one.
constexpr char kKeptMark[] = ".kazami-kept-";
constexpr int kTokenChars = 6;
// In every folder an import made: which files are its set, so that the next --force import knows
// what it replaces and a swap cut short can be finished.
constexpr char kSetFile[] = ".kazami-set";
constexpr qint64 kMaxSetFileBytes = 16 << 20;

QByteArray path(const QString &dir, const QString &name) { return QFile::encodeName(QDir(dir).filePath(name)); }

bool isPlainName(const QString &n)
{
    return !n.isEmpty() && n != QLatin1String(".") && n != QLatin1String("..") && !n.contains(QLatin1Char('/')) &&
           !n.contains(QChar(0));
}

// The entries of a folder, without . and ..
QStringList entries(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..") names.append(QFile::decodeName(n));
    }
    ::closedir(dir);
    return names;
}

bool lstatOf(const QString &dir, const QString &name, struct stat *st) { return ::lstat(path(dir, name).constData(), st) == 0; }

QByteArray readBounded(const QString &file, qint64 cap, bool *ok)
{
    *ok = false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    QByteArray data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= cap) {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly)) {
            data = f.read(cap + 1);
            *ok = data.size() <= cap && f.error() == QFileDevice::NoError;
        }
    }
    ::close(fd);
    return *ok ? data : QByteArray();
}

// A folder's set file: "kazami-set TOKEN", then "set NAME" for every file of its set and "old NAME"
// for every file of the set it replaced.
struct SetFile {
    bool valid = false;
    QString token;
    QStringList names;
    QStringList replaced;
};

SetFile readSetFile(const QString &folder)
{
    SetFile s;
    bool ok = false;
    const QByteArray data = readBounded(QDir(folder).filePath(QString::fromLatin1(kSetFile)), kMaxSetFileBytes, &ok);
    if (!ok) return s;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("kazami-set "))) return s;
    s.token = lines.first().mid(11);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString name = lines[i].mid(4);
        if (!isPlainName(name)) return SetFile();
        if (lines[i].startsWith(QLatin1String("set "))) s.names.append(name);
        else if (lines[i].startsWith(QLatin1String("old "))) s.replaced.append(name);
        else return SetFile();
    }
    s.valid = !s.token.isEmpty();
    return s;
}

QByteArray setFileBytes(const QString &token, const QStringList &names, const QStringList &replaced)
{
    QString text = QStringLiteral("kazami-set %1\n").arg(token);
    for (const QString &n : names) text += QStringLiteral("set ") + n + QLatin1Char('\n');
    for (const QString &n : replaced) text += QStringLiteral("old ") + n + QLatin1Char('\n');
    return text.toUtf8();
}

// Writes a set file into a staging folder, synced.
int writeSetFile(const QString &folder, const QByteArray &data)
{
    const int fd = ::open(path(folder, QString::fromLatin1(kSetFile)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int e = 0;
    for (qsizetype done = 0; !e && done < data.size();) {
        const ssize_t r = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (r < 0 && errno != EINTR) e = errno;
        else if (r > 0) done += r;
    }
    if (!e && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && !e) e = errno;
    return e;
}

// The set of a folder an import of an earlier version made, which has no set file: what its
// routes.csv lists (the route numbers of its first column) and the two files of the whole feed.
QStringList listedSet(const QString &folder)
{
    const int fd = ::open(path(folder, QStringLiteral("routes.csv")).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    QFile f;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QStringList names{QStringLiteral("routes.csv"), QStringLiteral("readings.csv")};
    // A number at the start of a line outside quotes (a note or a trip id may hold a line break),
    // read a block at a time: the file may be as large as two million trip ids make it.
    enum { Start, Digits, Rest } state = Start;
    bool quoted = false;
    qint64 line = 0; // lines ended so far; 0 is the header
    QByteArray digits;
    for (;;) {
        const QByteArray block = f.read(1 << 20);
        if (block.isEmpty()) break;
        for (const char c : block) {
            if (quoted) {
                if (c == '"') quoted = false; // a doubled quote closes and opens again
                continue;
            }
            if (c == '\n') {
                ++line;
                state = Start;
                continue;
            }
            const bool digit = c >= '0' && c <= '9';
            if (state == Start && line > 0 && digit) {
                digits = QByteArray(1, c);
                state = Digits;
                continue;
            }
            if (state == Digits && digit && digits.size() < 6) {
                digits += c;
                continue;
            }
            if (state == Digits && c == ',' && digits.toInt() > 0 && digits.toInt() <= gtfs::kMaxRouteNumber)
                names += patternOutputs(digits.toInt());
            state = Rest;
            if (c == '"') quoted = true;
        }
    }
    return names;
}

// What an import cut short left of a file-by-file move (an earlier version's, or a folder whose
// parent takes no new folder): the originals set aside go back in place before the folder goes.
void putBackSetAside(const QString &stage, const QString &target)
{
    const QString aside = QDir(stage).filePath(QStringLiteral(".replaced"));
    for (const QString &n : entries(aside)) ::rename(path(aside, n).constData(), path(target, n).constData());
}

// After a swap: the folder at stage is the replaced one. Every file in it is removed that was part
// of a set (the replaced or the new one, by the new set file) or stands in target as the same file;
// anything else goes into target when its name is free there, else stays. True when nothing stayed.
bool settleReplaced(const QString &stage, const QString &target, const SetFile &set, QString *keptAt = nullptr)
{
    QSet<QString> known(set.names.begin(), set.names.end());
    for (const QString &n : set.replaced) known.insert(n);
    known.insert(QString::fromLatin1(kSetFile));
    bool kept = false;
    const int stageFd = ::open(QFile::encodeName(stage).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stageFd < 0) return false;
    for (const QString &n : entries(stage)) {
        // A file of either set goes at once (unlinkat never removes a folder).
        if (known.contains(n) && ::unlinkat(stageFd, QFile::encodeName(n).constData(), 0) == 0) continue;
        struct stat old {};
        struct stat now {};
        if (!lstatOf(stage, n, &old)) continue;
        const bool there = lstatOf(target, n, &now);
        const bool dir = S_ISDIR(old.st_mode);
        if (!dir && (known.contains(n) || (there && now.st_dev == old.st_dev && now.st_ino == old.st_ino))) {
            ::unlink(path(stage, n).constData());
        } else if (!there && ::renameat2(AT_FDCWD, path(stage, n).constData(), AT_FDCWD, path(target, n).constData(), RENAME_NOREPLACE) == 0) {
            // moved back: not the import's, and never replaced
        } else {
            kept = true;
        }
    }
    ::close(stageFd);
    if (!kept && ::rmdir(QFile::encodeName(stage).constData()) == 0) return true;
    // Out of the staging folders' names, so that no later import takes it for one not swapped.
    QString kmark = QFileInfo(stage).fileName();
    kmark.replace(QLatin1String(kStageMark), QLatin1String(kKeptMark));
    const QString keptPath = QDir(QFileInfo(stage).path()).filePath(kmark);
    if (::renameat2(AT_FDCWD, QFile::encodeName(stage).constData(), AT_FDCWD, QFile::encodeName(keptPath).constData(), RENAME_NOREPLACE) == 0 &&
        keptAt)
        *keptAt = keptPath;
    return false;
}

// Finishes or undoes what imports that are no longer running left in folder: a staging folder
// whose swap was done (target holds its set) is the replaced set and is settled; one whose swap
// was not done is an unpublished set and goes.
void settleDeadStages(const QString &folder, const QByteArray &prefix, const QString &target)
{
    const QByteArray f = QFile::encodeName(folder);
    DIR *dir = ::opendir(f.constData());
    if (!dir) return;
    QList<std::pair<QString, int>> dead;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + kTokenChars) continue;
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A living import holds its folder locked (a killed import's lock went with it).
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) dead.append({QFile::decodeName(name), fd});
        else ::close(fd);
    }
    ::closedir(dir);
    const SetFile published = readSetFile(target);
    for (const auto &[name, fd] : dead) {
        const QString stage = QDir(folder).filePath(name);
        const QString token = name.mid(prefix.size());
        const SetFile own = readSetFile(stage);
        if (published.valid && published.token == token) {
            settleReplaced(stage, target, published);
        } else if (own.valid && own.token != token) {
            // A replaced folder (it holds another import's set) whose new set cannot be told any
            // more: nothing of it goes or moves, it only leaves the staging folders' names.
            const QString kept = QDir(folder).filePath(QFile::decodeName(prefix).replace(QLatin1String(kStageMark), QLatin1String(kKeptMark)) + token);
            ::renameat2(AT_FDCWD, QFile::encodeName(stage).constData(), AT_FDCWD, QFile::encodeName(kept).constData(), RENAME_NOREPLACE);
        } else {
            putBackSetAside(stage, target);
            QDir(stage).removeRecursively();
        }
        ::close(fd);
    }
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An exclusive lock on a folder while it lives (none where the file system has no locks).
class FolderLock {
public:
    explicit FolderLock(const QString &folder) : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~FolderLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};

// Settles what killed imports left beside OUTDIR and inside it.
void settleOutDir(const QString &outDir)
{
    const QFileInfo info(outDir);
    const bool exists = info.exists();
    const QString target = exists ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    const QString parent = QFileInfo(target).absolutePath();
    if (!QFileInfo(parent).isDir()) return;
    {
        const FolderLock lock(parent);
        settleDeadStages(parent, "." + QFile::encodeName(QFileInfo(target).fileName()) + kStageMark, target);
    }
    if (exists && info.isDir()) settleDeadStages(target, kStageMark, target);
}

// The outputs of one import, written into a fresh folder beside OUTDIR that then takes OUTDIR's
// place in one rename (exchanged with the old folder, whose files not of the replaced set come
// along). Until then, and after any failure, OUTDIR is as it was; a kill at any moment leaves the
// old set or the new one, and the next import settles what the killed one left.
class Staging {
public:
    Staging(const QString &outDir, bool force) : m_outDir(outDir), m_force(force) {}
    ~Staging() { removeStage(); }

    // Makes the fresh folder: beside OUTDIR, or inside it when its parent takes no new folder.
    bool begin(QString *error)
    {
        const QFileInfo info(m_outDir);
        m_exists = info.exists();
        m_target = m_exists ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        m_parent = QFileInfo(m_target).absolutePath();
        const QByteArray base = QFile::encodeName(QFileInfo(m_target).fileName());
        if (!m_exists && !QDir().mkpath(m_parent)) {
            *error = QStringLiteral("出力先のフォルダー「%1」を作れません。").arg(m_outDir);
            return false;
        }
        m_prefix = "." + base + kStageMark;
        settleOutDir(m_outDir);
        int e = 0;
        if (!makeStage(m_parent, m_prefix, &e) && m_exists && !makeStage(m_target, kStageMark, &e)) {
            *error = QStringLiteral("出力先「%1」の隣に作業用のフォルダーを作れません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        if (!m_exists && m_stage.isEmpty()) {
            *error = QStringLiteral("出力先のフォルダー「%1」を作れません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        return true;
    }

    // Where the replaced folder stays when it held something that had no place in the new one.
    QString keptAt() const { return m_keptAt; }

    QString stagePath(const QString &name) const { return QDir(m_stage).filePath(name); }
    // Built from the path as the user typed it, for messages; the moves themselves go by m_target.
    QString finalPath(const QString &name) const { return QDir(m_outDir).filePath(name); }

    // A written file, to be moved into place at the end.
    void add(const QString &name) { m_names.append(name); }

    // A failure's message, naming the file where the user will look for it.
    QString writeError(const QString &name, const WriteResult &r) const
    {
        return QStringLiteral("「%1」を書き込めません（%2）。").arg(finalPath(name), systemReason(r.error));
    }

    // The name is added only after a successful commit, so finish() moves complete files and
    // nothing else.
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

    // Puts the outputs in place: the new folder renamed to OUTDIR when there is none, else
    // exchanged with it.
    bool finish(QString *error)
    {
        // The set file tells a later import which files are this set.
        if (m_beside && !m_exists)
            if (const int e = writeSetFile(m_stage, setFileBytes(m_token, m_names, {}))) {
                *error = QStringLiteral("出力先「%1」に書き込めません（%2）。").arg(m_outDir, systemReason(e));
                return false;
            }
        // Every output on disk before any is published.
        if (const int e = syncFileSystem(m_stage)) {
            *error = QStringLiteral("出力先「%1」に書き込めません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        // One import at a time publishes into OUTDIR or settles what another left; what one killed
        // meanwhile left is settled before this one's swap makes its token stale.
        const FolderLock lock(m_parent);
        settleDeadStages(m_parent, m_prefix, m_target);
        if (!m_exists) {
            // A staging folder inside a new OUTDIR cannot be: begin() made it beside.
            const QByteArray from = QFile::encodeName(m_stage), to = QFile::encodeName(m_target);
            int r = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
            if (r != 0 && errno == EINVAL) r = ::rename(from.constData(), to.constData()); // no RENAME_NOREPLACE here
            if (r == 0) {
                releaseStage();
                syncFolder(m_parent);
                return true;
            }
            // Made meanwhile (another import into the same new folder): as into an existing one.
            if ((errno != EEXIST && errno != ENOTEMPTY) || !QFileInfo(m_target).isDir()) {
                *error = QStringLiteral("出力先のフォルダー「%1」を作れません（%2）。").arg(m_outDir, systemReason(errno));
                return false;
            }
            m_exists = true;
        }
        // Checked again under the lock: another import may have published meanwhile.
        QStringList existing;
        for (const QString &name : m_names) {
            struct stat st {};
            if (!lstatOf(m_target, name, &st)) continue;
            if (S_ISDIR(st.st_mode)) {
                *error = QStringLiteral("「%1」は同じ名前のフォルダーです。").arg(finalPath(name));
                return false;
            }
            existing.append(name);
        }
        if (!m_force && !existing.isEmpty()) {
            *error = QStringLiteral("出力先「%1」にほかの取り込みが先にファイルを置きました（%2）。上書きするには --force を付けてください。")
                         .arg(m_outDir, existing.mid(0, 5).join(QStringLiteral("、")));
            return false;
        }
        if (m_beside && swap(error)) return true;
        if (!error->isEmpty()) return false;
        return moveOneByOne(error);
    }

private:
    // OUTDIR exchanged with the new folder in one rename. False with an empty *error where the
    // file system cannot exchange (the files are then moved one by one).
    bool swap(QString *error)
    {
        error->clear();
        // The set this one replaces: the old set file's, else what an earlier version's routes.csv
        // lists. Without --force nothing is replaced (no name of the new set is there).
        QStringList replaced;
        if (m_force) {
            const SetFile old = readSetFile(m_target);
            replaced = old.valid ? old.names : listedSet(m_target);
        }
        const QString setFile = QString::fromLatin1(kSetFile);
        // Written before the swap, it tells a swap cut short (OUTDIR holds this token) from one not
        // begun, and what the folder left at m_stage then holds.
        if (const int e = writeSetFile(m_stage, setFileBytes(m_token, m_names, replaced))) {
            *error = QStringLiteral("出力先「%1」に書き込めません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        // What is not of either set stays: linked into the new folder now, or (folders, what cannot
        // be linked) moved across after the swap.
        QSet<QString> skip(m_names.begin(), m_names.end());
        for (const QString &n : replaced) skip.insert(n);
        skip.insert(setFile);
        QStringList later, linked;
        for (const QString &n : entries(m_target)) {
            if (skip.contains(n)) continue;
            struct stat st {};
            if (!lstatOf(m_target, n, &st)) continue;
            if (!S_ISDIR(st.st_mode) && ::linkat(AT_FDCWD, path(m_target, n).constData(), AT_FDCWD, path(m_stage, n).constData(), 0) == 0)
                linked.append(n);
            else
                later.append(n);
        }
        // The folder keeps its owner, group and permissions where the system lets us give them.
        struct stat folder {};
        if (::stat(QFile::encodeName(m_target).constData(), &folder) == 0) {
            (void)!::chown(QFile::encodeName(m_stage).constData(), folder.st_uid, folder.st_gid);
            ::chmod(QFile::encodeName(m_stage).constData(), folder.st_mode & 07777);
        }
        syncFolder(m_stage);
        if (::renameat2(AT_FDCWD, QFile::encodeName(m_stage).constData(), AT_FDCWD, QFile::encodeName(m_target).constData(),
                        RENAME_EXCHANGE) != 0) {
            const int e = errno;
            for (const QString &n : linked) ::unlink(path(m_stage, n).constData());
            ::unlink(path(m_stage, setFile).constData());
            if (e == EINVAL || e == ENOSYS || e == EXDEV || e == EBUSY || e == ENOTSUP) return false;
            *error = QStringLiteral("出力先「%1」を置き換えられません（%2）。").arg(m_outDir, systemReason(e));
            return false;
        }
        // From here OUTDIR is the new set; the folder at m_stage is the replaced one.
        syncFolder(m_parent);
        for (const QString &n : later)
            ::renameat2(AT_FDCWD, path(m_stage, n).constData(), AT_FDCWD, path(m_target, n).constData(), RENAME_NOREPLACE);
        SetFile set;
        set.valid = true;
        set.token = m_token;
        set.names = m_names;
        set.replaced = replaced;
        settleReplaced(m_stage, m_target, set, &m_keptAt);
        releaseStage();
        return true;
    }

    // File by file, the files they replace set aside and put back should any move fail: where
    // there is no folder beside OUTDIR or the file system cannot exchange folders.
    bool moveOneByOne(QString *error)
    {
        const QString aside = QDir(m_stage).filePath(QStringLiteral(".replaced"));
        if (!QDir().mkdir(aside)) {
            *error = QStringLiteral("出力先「%1」に書き込めません（%2）。").arg(m_outDir, systemReason(errno));
            return false;
        }
        QStringList setAside, moved;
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

    bool makeStage(const QString &folder, const QByteArray &prefix, int *error)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray token = randomName();
            const QString dir = QDir(folder).filePath(QFile::decodeName(prefix + token));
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
            // Taken away before it could be opened: another name.
            if (lock < 0 && errno == ENOENT) continue;
            if (lock < 0) {
                // Gone before it could be opened: another import's cleaning took it for a dead one.
                if (errno == ENOENT) continue;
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
            m_token = QString::fromLatin1(token);
            m_beside = folder == m_parent;
            return true;
        }
        *error = EEXIST;
        return false;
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
    bool m_force = false;
    QString m_target; // OUTDIR with links resolved
    QString m_parent;
    QByteArray m_prefix;
    QString m_stage;
    QString m_token;
    bool m_beside = false; // the staging folder is beside OUTDIR, not inside it
    bool m_exists = false;
    int m_lock = -1;
    QStringList m_names;
    QString m_keptAt;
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

// A pattern's fare chart: every ticket, the j-th stop issuing ticket j, the fares as the board's
// files hold them.
QByteArray patternChart(const gtfs::Pattern &p, const fare::FullFareTable &full)
{
    chart::ChartData d;
    const int n = int(p.stops.size());
    d.ticketCount = n;
    for (int j = 1; j <= n; ++j) {
        d.stops.append({p.stops[std::size_t(j - 1)].name, j});
        std::vector<int> row(std::size_t(n), 0);
        for (int k = 1; k < j; ++k) row[std::size_t(k - 1)] = full.fare(k, j);
        d.fares.push_back(std::move(row));
    }
    chart::ChartOptions o;
    o.title = chart::defaultTitle(QString::number(p.number), chart::FareKind::Normal);
    return chart::chartPdf(d, chart::layoutChart(d, o), o);
}

// Writes one pattern's outputs into the staging folder.
bool writePattern(Staging &stage, const gtfs::Pattern &p, const gtfs::FareFinder &fares,
                  const gtfs::StopTranslations &translations, bool charts, QString *error)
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
    const bool over40 = p.stops.size() > std::size_t(gtfs::kFareCells);
    if (!over40 && !charts) return true;
    const fare::FullFareTable full = fullFareTable(p, fares);
    if (over40 && !stage.write(names[3], full.toCsv(), error)) return false;
    return !charts || stage.write(names[4], patternChart(p, full), error);
}

} // namespace

QByteArray tapeCsv(const QStringList &lines)
{
    QByteArray out;
    for (QString l : lines) {
        // The board's line reader knows quotes only around a field, not doubled inside one.
        l.replace(QLatin1Char('"'), QChar(0x201D));
        // No double quote is left at this point, so csvField() adds at most an outer pair: A,B
        // becomes "A,B",1,0 and plain text stays bare.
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
            // A missing translation is left out of the row instead of being stored as an empty
            // name; the language is already known from addLanguages() above.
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
               QIODevice &out, QIODevice &err, bool charts)
{
    auto fail = [&](const QString &message) {
        err.write(QStringLiteral("kazami-fare: %1\n").arg(message).toUtf8());
        return int(ExitBadData);
    };
    const QString nothing = QStringLiteral("出力先「%1」には何も書き込んでいません。").arg(outDir);
    if (charts && !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fail(QStringLiteral("--charts で運賃表を描くには画面の部品が要ります（内部の誤り）。") + nothing);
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

    // A swap that a killed import left half done is finished (or undone) before anything is looked at.
    settleOutDir(outDir);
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

    Staging stage(outDir, force);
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
            const gtfs::Pattern p = maker.make(planned, gtfs::PatternMaker::WrittenOnly);
            if (p.number) {
                if (!writePattern(stage, p, maker.fares(), translations, charts, &error)) return fail(error + nothing);
                ++written;
            } else {
                ++skipped;
            }
            if (p.number && p.stops.size() > std::size_t(gtfs::kFareCells)) ++over40;
            if (!p.nameChanges.isEmpty()) ++changed;
            routes.write(routesLine(feed, p));
        }
    } catch (const gtfs::FeedError &e) {
        return fail(QStringLiteral("フィード「%1」を取り込めません。何も書き込んでいません。\n  %2").arg(feedPath, e.toString()));
    }
    const QByteArray readings = readingsCsv(plan.readings);
    if (!stage.write(QStringLiteral("readings.csv"), readings, &error)) return fail(error + nothing);
    if (const WriteResult r = routes.commit(); !r) return fail(stage.writeError(routesName, r) + nothing);
    stage.add(routesName); // last: it says what was made
    if (!stage.finish(&error)) return fail(error + nothing);

    if (!stage.keptAt().isEmpty())
        progress.note(QStringLiteral("置き換えた前の出力にあった、新しい出力と同じ名前のフォルダーなどを「%1」に残しました。").arg(stage.keptAt()));
    if (feed.containsRulesIgnored)
        progress.note(QStringLiteral("通過ゾーン（contains_id）による運賃規則%1件は使っていません。").arg(feed.containsRulesIgnored));
    if (!feed.hasFares) progress.note(QStringLiteral("運賃の規則（fare_attributes.txt、fare_rules.txt）がないため、運賃は空欄です。"));
    QString summary = QStringLiteral("「%1」に系統%2件（.hy3、tp.csv と names.csv）、readings.csv（読み%3件）、routes.csv を書き込みました。\n")
                          .arg(outDir).arg(written).arg(plan.readings.size());
    summary += QStringLiteral("停留所%1、路線%2、便%3（うち使った便%4）、停車%5件を読みました（%6秒）。\n")
                   .arg(feed.stops.size()).arg(feed.routes.size()).arg(feed.trips.size()).arg(plan.tripsUsed)
                   .arg(feed.stopTimes).arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
    if (over40) summary += QStringLiteral("停留所が40を超える系統%1件: 運賃表示器に出ない整理券41以降の運賃は Nfares.csv に書きました。\n").arg(over40);
    if (charts) summary += QStringLiteral("系統ごとの運賃表を Nchart.pdf に書きました（整理券はすべて）。\n");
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
