// What kazami-fare writes when things go wrong: a full disk (a file-size limit) on every command,
// import-gtfs all or nothing, a stop name longer than the fare file's length field, a feed past a
// table's bounds or the memory ceiling, and memory running out.
#include "gtfsfixture.h"
#include "hy3.h"
#include "sizelimit.h"
#include "testrun.h"

#include "gtfs/memory.h"
#include "platform/cp932.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <zip.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kztest;

namespace {

// Every file and folder under dir (hidden ones too) with its bytes: "what is there".
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // Paths are kept relative to dir, so the snapshots of two different folders compare equal when
    // they hold the same things. A folder is entered as "<dir>", so one that appears or vanishes
    // shows even when it is empty.
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : fileBytes(path));
    }
    return files;
}

// The -1 stands for a run with no exit code of its own. It can match neither 0 nor 1, the codes
// the tests expect, so a crash fails the status check.
struct Run {
    int status = -1;
    QString err;
    QString out;
};

// The built tool, under a file-size limit when limit >= 0.
Run tool(const QStringList &args, qint64 limit = -1)
{
    QProcess p;
    // The limit is put on the process before it starts, so the tool runs under it while the test
    // itself can still write larger files.
    if (limit >= 0) limitFileSize(p, limit);
    p.start(QStringLiteral(KZ_FARE_TOOL), args);
    p.waitForFinished(120000);
    // exitCode() means something only after a normal exit, so a tool ended by a signal is turned
    // into -1 here.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

QByteArray stopsCsv(int count)
{
    // Rows have no header: name, ticket number, then three values that are the same in each row.
    // For count 2 the names end in 1 and 2 and so do the tickets, which lets a test look for the
    // last stop by name.
    QByteArray csv;
    for (int i = 1; i <= count; ++i) csv += "停留所" + QByteArray::number(i) + "," + QByteArray::number(i) + ",100,200,300\n";
    return csv;
}

// Name length, name and ticket number of every record of a .hy3, read by its own layout.
struct Hy3Record {
    // Taken from an unsigned 16-bit field, so it can be as large as 65535. The name's own bytes
    // are skipped, not kept.
    int nameBytes;
    int ticket;
};
QList<Hy3Record> hy3Records(const QByteArray &b)
{
    QList<Hy3Record> records;
    // The file opens with a 2-byte count, so b must hold at least two bytes.
    const int count = qFromLittleEndian<qint16>(b.constData());
    qsizetype pos = 2;
    // The count is not trusted past the end of the bytes: a file cut short gives fewer records
    // than it claims, and a caller that compares the size of the list sees that.
    for (int i = 0; i < count && pos + 2 <= b.size(); ++i) {
        // Read as unsigned, unlike the count and the ticket: a full-length name of 65535 bytes
        // would come out as -1 from a signed read and send pos backwards.
        const int len = qFromLittleEndian<quint16>(b.constData() + pos);
        pos += 2 + len;
        if (pos + 2 > b.size()) break;
        records.append({len, qFromLittleEndian<qint16>(b.constData() + pos)});
        // Steps over the 2-byte ticket and the 300 bytes that close each record. With a 7-byte
        // name a record takes 2 + 7 + 2 + 300 = 311 bytes.
        pos += 2 + 300;
    }
    return records;
}

bool zipOf(const QString &zipPath, const QMap<QString, QByteArray> &entries)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    bool ok = true;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees
        // it. The bytes are read only when the archive is closed, so entries must stay alive and
        // unchanged until then.
        zip_source_t *src = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        ok = ok && src && zip_file_add(z, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0;
    }
    // zip_close does the real compressing and writing, so its result counts as much as the earlier
    // ones. It stands before ok in the condition so that the archive is closed even after a failed
    // add.
    return zip_close(z) == 0 && ok;
}

QMap<QString, QByteArray> basicTables()
{
    // Holds the basic feed as file name to bytes, so a test can swap one table and zip up the rest
    // as they are.
    QMap<QString, QByteArray> t;
    const QDir basic(QStringLiteral(KZ_GTFS_FEEDS "/basic"));
    for (const QString &f : basic.entryList(QDir::Files)) t.insert(f, fileBytes(basic.filePath(f)));
    return t;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot it is named after once for
// each row. The tests that touch the disk each work in a temporary folder of their own, so they do
// not depend on their order.
class ToolWritesTest : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFiles_data();
    void fullDiskKeepsTheOldFiles();
    void importIsAllOrNothing();
    void twoImportsAtOnceLeaveOneWholeSet();
    void killedImportsFolderGoesAtTheNextImport();
    void longStopNameIsShortenedAndReadsBack_data();
    void longStopNameIsShortenedAndReadsBack();
    void writerRefusesWhatTheReaderWouldMisread();
    void tablePastItsBoundIsRefused();
    void datesAreFoundAmongManyOfAService();
    void memoryCeilingIsTold();
    void runningOutOfMemoryIsAMessage();
    void outputToAPipeOrDeviceKeepsIt_data();
    void outputToAPipeOrDeviceKeepsIt();
    void standardOutputFailuresAreTold_data();
    void standardOutputFailuresAreTold();
    void hugeInputsAreReadOnlyToTheirBounds_data();
    void hugeInputsAreReadOnlyToTheirBounds();
};

void ToolWritesTest::fullDiskKeepsTheOldFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("import-csv") << "import-csv";
    QTest::newRow("export-csv") << "export-csv";
    QTest::newRow("import-gtfs --force") << "import-gtfs";
    // "import-gtfs new" is not a command of the tool. It matches none of the named branches in the
    // test and so picks the last one, which imports to a folder that does not exist yet.
    QTest::newRow("import-gtfs, new folder") << "import-gtfs new";
}

void ToolWritesTest::fullDiskKeepsTheOldFiles()
{
    // Good outputs are first made without a limit. Then one command is run again under a limit its
    // output cannot fit in, and the whole temporary folder must be the same before and after.
    QFETCH(QString, command);
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("in.csv"));
    const QString hy3 = tmp.filePath(QStringLiteral("1.hy3"));
    const QString exported = tmp.filePath(QStringLiteral("out.csv"));
    const QString outDir = tmp.filePath(QStringLiteral("out"));
    QVERIFY(putFile(csv, stopsCsv(2)));
    // The files a user had: each a good one of its kind, smaller than the limit.
    QCOMPARE(tool({QStringLiteral("import-csv"), csv, hy3}).status, 0);
    QCOMPARE(tool({QStringLiteral("export-csv"), hy3, exported}).status, 0);
    QCOMPARE(tool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), outDir}).status, 0);
    // A file the import did not make, inside the folder it is about to replace: a failed run must
    // leave it there too.
    QVERIFY(putFile(QDir(outDir).filePath(QStringLiteral("memo.txt")), "mine"));
    // A record takes 304 bytes besides its name, so five need at least 2 + 5 * 304 = 1522 bytes,
    // over the limit of 1024. Two stops with 7-byte names take 2 + 2 * 311 = 624.
    QVERIFY(putFile(csv, stopsCsv(5))); // its .hy3 and CSV are over 1 KiB

    QStringList args;
    QString named;
    if (command == QLatin1String("import-csv")) {
        args = {command, csv, hy3};
        named = hy3;
    } else if (command == QLatin1String("export-csv")) {
        // The larger .hy3 is made here without a limit, so the export is the only step that can
        // fail later.
        QCOMPARE(tool({QStringLiteral("import-csv"), csv, tmp.filePath(QStringLiteral("5.hy3"))}).status, 0);
        args = {command, tmp.filePath(QStringLiteral("5.hy3")), exported};
        named = exported;
    } else if (command == QLatin1String("import-gtfs")) {
        args = {command, QStringLiteral("--force"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), outDir};
        named = outDir;
    } else {
        // Nothing is there to keep in this case. The test is instead that the folder named in the
        // message is not left behind, whole or in part.
        args = {QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), tmp.filePath(QStringLiteral("new"))};
        named = tmp.filePath(QStringLiteral("new"));
    }
    // Taken after the branches, since the export case adds 5.hy3 to the folder as part of its
    // preparation.
    const QMap<QString, QByteArray> before = snapshot(tmp.path());
    const Run r = tool(args, 1024);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(named) && r.err.contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(r.err));
    if (command.startsWith(QLatin1String("import-gtfs")))
        QVERIFY2(r.err.contains(QStringLiteral("何も書き込んでいません")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    const QMap<QString, QByteArray> after = snapshot(tmp.path());
    // The names are compared first, so a leftover or lost file is reported apart from one whose
    // bytes changed.
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
}

namespace {
// Why the user nobody cannot reach path (a folder above it that others may not enter); empty when it can.
QString unreachableByOthers(const QString &path)
{
    // Walks from path up to the root and stops at the first folder that lacks the execute bit for
    // others, as entering a folder needs that bit on each level above it too. A folder owned by
    // uid 65534 passes whatever that bit says.
    QDir d(QFileInfo(path).absoluteFilePath());
    for (;;) {
        const QFileInfo info(d.path());
        if (!(info.permissions() & QFile::ExeOther) && info.ownerId() != 65534)
            return QStringLiteral("the user nobody cannot enter %1, above the test's temporary folder (TMPDIR)").arg(d.path());
        if (d.isRoot()) return QString();
        d.cdUp();
    }
}
} // namespace

void ToolWritesTest::importIsAllOrNothing()
{
    QTemporaryDir tmp;
    const QString outDir = tmp.filePath(QStringLiteral("out"));
    const QString feed = QStringLiteral(KZ_GTFS_FEEDS "/basic");
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, outDir}).status, 0);
    // The same feed is imported again below, so routes.csv has to come out with the very same
    // bytes.
    const QByteArray oldRoutes = fileBytes(QDir(outDir).filePath(QStringLiteral("routes.csv")));
    // A user's file, and one left by an earlier feed, stay; the outputs are replaced.
    QVERIFY(putFile(QDir(outDir).filePath(QStringLiteral("memo.txt")), "mine"));
    // Stands where an output belongs, so it must be replaced. The check further down reads the
    // first two bytes, the record count, and expects 4 where "ol" was.
    QVERIFY(putFile(QDir(outDir).filePath(QStringLiteral("1.hy3")), "old"));
    QVERIFY(putFile(QDir(outDir).filePath(QStringLiteral("99.hy3")), "earlier feed"));
    const ToolRun forced = runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), feed, outDir});
    QCOMPARE(forced.status, 0);
    QCOMPARE(fileBytes(QDir(outDir).filePath(QStringLiteral("memo.txt"))), QByteArray("mine"));
    QCOMPARE(fileBytes(QDir(outDir).filePath(QStringLiteral("99.hy3"))), QByteArray("earlier feed"));
    QCOMPARE(fileBytes(QDir(outDir).filePath(QStringLiteral("1.hy3"))).left(2), le16(4));
    QCOMPARE(fileBytes(QDir(outDir).filePath(QStringLiteral("routes.csv"))), oldRoutes);
    // Nothing of the staging is left beside or inside.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out"});
    // 11 outputs, the set file that names them, the two files of the user's.
    QCOMPARE(QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 14);

    // An output that is a folder: the whole set is refused, the rest as it was.
    QVERIFY(QFile::remove(QDir(outDir).filePath(QStringLiteral("7tp.csv"))));
    // A folder now has the name of an output file, so that one output cannot take its place, and
    // the other ten must not be replaced without it.
    QVERIFY(QDir(outDir).mkdir(QStringLiteral("7tp.csv")));
    const QMap<QString, QByteArray> before = snapshot(tmp.path());
    const ToolRun refused = runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), feed, outDir});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("7tp.csv")) && refused.err.contains(QStringLiteral("何も書き込んでいません")),
             qPrintable(refused.err));
    QVERIFY(snapshot(tmp.path()) == before);

    // A folder whose parent takes no new folder is written through a staging folder inside it.
    const QString closed = tmp.filePath(QStringLiteral("closed"));
    // The inner folder is made now because closed will take no new entries once its write
    // permission is gone.
    QVERIFY(QDir().mkpath(closed + QStringLiteral("/out")));
    // QTemporaryDir makes its folder for the owner alone. It is opened here before
    // unreachableByOthers looks at it, or the check would stop at this very folder.
    QVERIFY(QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFile::ExeOther | QFile::ReadOther));
    // Tried as an ordinary user (root may write anywhere).
    if (::geteuid() == 0)
        for (const QString &d : {closed, closed + QStringLiteral("/out")})
            QCOMPARE(::chown(QFile::encodeName(d).constData(), 65534, gid_t(-1)), 0);
    // The user nobody runs a copy of the tool and the feed that it can reach: the checkout and the
    // build may be in a folder only their owner enters (a home of mode 700, a mktemp -d).
    QString tool = QStringLiteral(KZ_FARE_TOOL);
    QString nobodysFeed = feed;
    if (::geteuid() == 0) {
        const QString reason = unreachableByOthers(tmp.path());
        // Skipping leaves the test at this point. The checks above have already run, and only the
        // closed folder goes untested.
        if (!reason.isEmpty()) QSKIP(qPrintable(reason));
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        tool = QDir(bin).filePath(QStringLiteral("kazami-fare"));
        QVERIFY(QFile::copy(QStringLiteral(KZ_FARE_TOOL), tool));
        QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ReadOther | QFile::ExeOther));
        // The feed is copied into bin, so one set of permissions on that path covers both the tool
        // and its input. The folder needs read and execute for others, and each file in it needs
        // read.
        nobodysFeed = copyFeed(bin);
        QVERIFY(QFile::setPermissions(nobodysFeed, QFile::permissions(nobodysFeed) | QFile::ReadOther | QFile::ExeOther));
        for (const QString &f : QDir(nobodysFeed).entryList(QDir::Files)) {
            const QString path = QDir(nobodysFeed).filePath(f);
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther));
        }
        QVERIFY(QFile::setPermissions(bin, QFile::permissions(bin) | QFile::ReadOther | QFile::ExeOther));
    }
    // Takes the write permission from the owner as well, so no staging folder can be made beside
    // out. The folder out keeps its own permissions and can still be written to.
    QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QProcess p;
    // The modifier runs in the child between fork and exec, so the test keeps its own user and
    // only the tool changes to nobody.
    p.setChildProcessModifier([] {
        // The order matters: the groups and the group id can be changed only while the process is
        // still root, so setuid comes last. Each call returns 0 on success, which lets || go on to
        // the next one.
        if (::geteuid() == 0) (void)!(::setgroups(0, nullptr) || ::setgid(65534) || ::setuid(65534));
    });
    p.start(tool, {QStringLiteral("import-gtfs"), nobodysFeed, closed + QStringLiteral("/out")});
    QVERIFY(p.waitForFinished(60000));
    // Given back before the exit code is checked: a failed check returns at once, and the
    // temporary folder could then not be emptied.
    QVERIFY(QFile::setPermissions(closed, QFile::permissions(closed) | QFile::WriteOwner));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(QDir(closed).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out"});
    // Eleven is the number of the outputs, so there is no room in the count for a staging folder
    // left behind or for a set file.
    QCOMPARE(QDir(closed + QStringLiteral("/out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 11);
}

void ToolWritesTest::twoImportsAtOnceLeaveOneWholeSet()
{
    QTemporaryDir tmp;
    const QString a = QStringLiteral(KZ_GTFS_FEEDS "/basic");
    const QString b = copyFeed(tmp.path());
    QByteArray stops = fileBytes(b + QStringLiteral("/stops.txt"));
    // One stop gets another name, so the two feeds give different outputs and a folder with files
    // from both would equal neither set.
    stops.replace("東町", "北町");
    QVERIFY(putFile(b + QStringLiteral("/stops.txt"), stops));
    // Each feed's set, made alone.
    QList<QMap<QString, QByteArray>> sets;
    for (const QString &feed : {a, b}) {
        // sets.size() is 0 and then 1 here, which gives the folders alone0 and alone1.
        const QString alone = tmp.filePath(QStringLiteral("alone%1").arg(sets.size()));
        QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, alone}).status, 0);
        sets.append(snapshot(alone));
        // The set file differs from one import to the next even for the same feed, so it is left
        // out of what is compared.
        sets.last().remove(QStringLiteral(".kazami-set"));
    }
    // Rounds 0 to 2 use new0, new1 and new2. Rounds 3 to 5 share out, which round 3 creates and
    // rounds 4 and 5 find in place.
    for (int round = 0; round < 6; ++round) {
        // A new folder the first rounds, then one that is there.
        const QString out = tmp.filePath(round < 3 ? QStringLiteral("new%1").arg(round) : QStringLiteral("out"));
        QProcess first, second;
        // Both are started before either is waited for, so that they overlap. Both have --force
        // because the later one may find a folder that the other has just filled.
        first.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), QStringLiteral("--force"), a, out});
        second.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), QStringLiteral("--force"), b, out});
        QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        QMap<QString, QByteArray> now = snapshot(out);
        // The set file holds each import's own token.
        QVERIFY(now.remove(QStringLiteral(".kazami-set")) == 1);
        QVERIFY2(now == sets[0] || now == sets[1], qPrintable(now.keys().join(QLatin1Char(' '))));
    }
}

void ToolWritesTest::killedImportsFolderGoesAtTheNextImport()
{
    QTemporaryDir tmp;
    const QString outDir = tmp.filePath(QStringLiteral("out"));
    // What a killed import leaves: its staging folder with a part of its outputs; and a lookalike.
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral(".out.kazami-new-Ab12Cd"))));
    // The staging folder is not empty, so it has to be removed with its contents.
    QVERIFY(putFile(tmp.filePath(QStringLiteral(".out.kazami-new-Ab12Cd/1.hy3")), "part"));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral(".out.kazami-new-mine"))));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), outDir}).status, 0);
    // The complete list: the staging folder with the tail Ab12Cd is gone, while the one that ends
    // in mine stays although its name begins the same way.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{".out.kazami-new-mine", "out"}));
}

void ToolWritesTest::longStopNameIsShortenedAndReadsBack_data()
{
    QTest::addColumn<QByteArray>("name"); // UTF-8
    QTest::addColumn<int>("bytes");       // its code page 932 length once written
    // The length field has 16 bits, so 65,535 bytes is the most it can tell. This row is one byte
    // over, and the last row just fits and must not be cut.
    QTest::newRow("65,536 one-byte characters") << QByteArray(65536, 'A') << 65535;
    // Two bytes a character: cut before the character that would not fit whole.
    QTest::newRow("32,768 two-byte characters") << QString(32768, QChar(0x3042)).toUtf8() << 65534;
    QTest::newRow("exactly 65,535 bytes") << QByteArray(65535, 'B') << 65535;
}

void ToolWritesTest::longStopNameIsShortenedAndReadsBack()
{
    QFETCH(QByteArray, name);
    QFETCH(int, bytes);
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QByteArray stops = fileBytes(feed + QStringLiteral("/stops.txt"));
    // The id is part of the searched text, so only the row of stop S3 gets the long name. Were the
    // text not in the feed, nothing would change and the found check below would fail.
    stops.replace("西町,S3", name + ",S3");
    QVERIFY(putFile(feed + QStringLiteral("/stops.txt"), stops));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QCOMPARE(r.status, 0);
    for (const QString &f : {QStringLiteral("1.hy3"), QStringLiteral("2.hy3"), QStringLiteral("7.hy3")}) {
        const QString path = QDir(out).filePath(f);
        // The board's own reader, through check: the true count and tickets 1 to 4.
        const ToolRun check = runFareTool({QStringLiteral("check"), path});
        QVERIFY2(check.status == 0 && check.out.contains(QStringLiteral("停留所数: 4")), qPrintable(check.out + check.err));
        const QList<Hy3Record> records = hy3Records(fileBytes(path));
        QCOMPARE(records.size(), 4);
        bool found = false;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(records[i].ticket, i + 1);
            // The feed's other names are far shorter than 100 bytes, so this picks out the long
            // one without relying on its place in the route.
            if (records[i].nameBytes > 100) {
                QCOMPARE(records[i].nameBytes, bytes);
                found = true;
            }
        }
        QVERIFY(found);
    }
    // The announcement lines hold at most 4096 bytes of the name, and say so.
    for (const QString &f : {QStringLiteral("1tp.csv"), QStringLiteral("2tp.csv"), QStringLiteral("7tp.csv")})
        for (const QByteArray &line : fileBytes(QDir(out).filePath(f)).split('\n'))
            QVERIFY2(line.size() <= 4096 + 64, qPrintable(f));
    const QString routes = QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv"))));
    QVERIFY(routes.contains(QStringLiteral("放送用データでは停留所名と読みを4096バイトまでにしました")));
    // The size here is in UTF-8, where 32,768 three-byte characters make 98,304 bytes. All the
    // same it sorts the rows rightly: 65,536 and 98,304 are over the bound and were cut, while
    // 65,535 is not.
    if (name.size() > 65535)
        QVERIFY2(routes.contains(QStringLiteral("停留所名が65535バイトを超えるため切り詰めました（停留所ID: S3）")), qPrintable(routes.left(400)));
    else
        QVERIFY(!routes.contains(QStringLiteral("切り詰め")));
}

void ToolWritesTest::writerRefusesWhatTheReaderWouldMisread()
{
    using kz::faretool::Stop;
    QString why;
    // Two default stops with empty names: the first gets the long name, and the second shows that
    // a plain record after it is still counted.
    QList<Stop> stops(2);
    stops[0].name = QByteArray(65536, 'A');
    QVERIFY(kz::faretool::encodeHy3(stops, &why).isEmpty());
    QVERIFY2(why.contains(QStringLiteral("65536バイト")), qPrintable(why));
    stops[0].name = QByteArray(65535, 'A');
    // With the longest name allowed: 2 for the count, 2 * 304 for the fixed parts of the records
    // and 65,535 for the name, together 66,145 bytes.
    QCOMPARE(kz::faretool::encodeHy3(stops).size(), 2 + 2 * (2 + 2 + 300) + 65535);
    // The 2-byte count could hold 302, so this refusal is a rule of the writer and not a limit of
    // the field. An empty result stands for a refusal, and why gets the reason.
    QVERIFY(kz::faretool::encodeHy3(QList<Stop>(302), &why).isEmpty());
    QVERIFY2(why.contains(QStringLiteral("302")), qPrintable(why));
}

void ToolWritesTest::tablePastItsBoundIsRefused()
{
    // A small zip of many short rules: one row past the table's bound is refused, nothing written.
    QTemporaryDir tmp;
    QMap<QString, QByteArray> tables = basicTables();
    QByteArray rules = "fare_id,route_id,origin_id,destination_id\n";
    // Room for the 5,000,001 rows of six bytes each and the header, about 30 MB, so the array does
    // not have to grow again and again in the loop.
    rules.reserve(6 * 5'000'001 + 100);
    for (int i = 0; i < 5'000'001; ++i) rules += "F150,\n";
    tables.insert(QStringLiteral("fare_rules.txt"), rules);
    const QString zip = tmp.filePath(QStringLiteral("feed.zip"));
    QVERIFY(zipOf(zip, tables));
    // Freed only after zipOf has returned, since the archive is written from these very buffers.
    rules.clear();
    tables.clear();
    // About 30 MB of rows pack into less than 1 MB, so the size of the zip says little about the
    // number of rows in it.
    QVERIFY(QFileInfo(zip).size() < 1'000'000);
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), zip, tmp.filePath(QStringLiteral("out"))});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("fare_rules.txt:5000002: 行が多すぎます（5000000行まで）")) &&
                 r.err.contains(QStringLiteral("何も書き込んでいません")),
             qPrintable(r.err));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"feed.zip"});
}

void ToolWritesTest::datesAreFoundAmongManyOfAService()
{
    // Each service's dates are sorted once and searched: the day's own exception is found among
    // thousands of others given out of order.
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QByteArray dates = fileBytes(feed + QStringLiteral("/calendar_dates.txt"));
    for (int i = 3000; i > 0; --i) {
        const QByteArray day = QDate(2030, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")).toLatin1();
        // In GTFS, exception type 2 takes a service off a day and 1 adds it. The days run
        // backwards from 2030 on, so none of them touches the dates asked for below.
        dates += "WD," + day + ",2\nSAT," + day + ",1\n";
        // Puts the exception that matters in the middle of the list, with about 1,500 others of
        // each service on either side of it.
        if (i == 1500) dates += "WD,20250512,2\nSAT,20250512,1\n";
    }
    QVERIFY(putFile(feed + QStringLiteral("/calendar_dates.txt"), dates));
    const QString out = tmp.filePath(QStringLiteral("out"));
    // Monday 12 May 2025 runs as a Saturday: only the way back, numbered by its short name.
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--date"), QStringLiteral("20250512"), feed, out}).status, 0);
    QCOMPARE(QDir(out).entryList({QStringLiteral("*.hy3")}, QDir::Files, QDir::Name), QStringList{"12.hy3"});
    // The Monday after, for which no exception was added, so the weekday service runs as usual.
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), QStringLiteral("--date"), QStringLiteral("20250519"), feed, out}).status, 0);
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv"))).count('\n'), 3); // the header and two patterns
}

void ToolWritesTest::memoryCeilingIsTold()
{
    // Many stops: far more memory than the ceiling set just above what the test holds now.
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QByteArray stops = fileBytes(feed + QStringLiteral("/stops.txt"));
    for (int i = 0; i < 300000; ++i) stops += "停留所" + QByteArray::number(i) + ",X" + QByteArray::number(i) + ",,Z1,35.0,139.0\n";
    QVERIFY(putFile(feed + QStringLiteral("/stops.txt"), stops));
    // Let go before the resident size is read below, so the test's own copy of the table is not
    // part of what it still needs.
    stops.clear();
    const qint64 ceiling = kz::gtfs::memoryCeiling();
    // Leaves the import 24 MiB on top of what is resident now, far too little for 300,000 more
    // stops.
    kz::gtfs::setMemoryCeiling(kz::gtfs::residentBytes() + (qint64(24) << 20));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, tmp.filePath(QStringLiteral("out"))});
    // Put back before the checks, because a failed one returns at once and would leave the low
    // ceiling to the tests after it.
    kz::gtfs::setMemoryCeiling(ceiling);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("stops.txt:")) && r.err.contains(QStringLiteral("メモリが上限の")) &&
                 r.err.contains(QStringLiteral("何も書き込んでいません")),
             qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("out"))));
    // The value saved before the change, so this checks the default ceiling of 768 MiB.
    QCOMPARE(ceiling, qint64(768) << 20);
}

void ToolWritesTest::runningOutOfMemoryIsAMessage()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit leaves");
#endif
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QByteArray stops = fileBytes(feed + QStringLiteral("/stops.txt"));
    for (int i = 0; i < 400000; ++i) stops += "停留所" + QByteArray::number(i) + ",X" + QByteArray::number(i) + ",,Z1,35.0,139.0\n";
    QVERIFY(putFile(feed + QStringLiteral("/stops.txt"), stops));
    // Run as a process of its own: the address space limit then ends with the tool and does not
    // touch the test.
    QProcess p;
    // Address space for the program and its libraries, not for the feed.
    p.setChildProcessModifier([] {
        rlimit r{};
        // 128 MiB, for the soft and the hard limit alike.
        r.rlim_cur = r.rlim_max = rlim_t(128) << 20;
        ::setrlimit(RLIMIT_AS, &r);
    });
    p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), feed, tmp.filePath(QStringLiteral("out"))});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Running out of memory has to end in a message and exit code 1, not in a signal. This comes
    // first because the exit code means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("メモリが足りません")), qPrintable(err));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("out"))));
}

void ToolWritesTest::outputToAPipeOrDeviceKeepsIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("fifo with a reader") << "fifo" << 0;
    // An ordinary open for writing waits until someone reads the fifo. The tool has to give up
    // with status 1 instead of hanging.
    QTest::newRow("fifo nobody reads") << "lonely fifo" << 1;
    QTest::newRow("character device") << "device" << 0;
    QTest::newRow("full device") << "full" << 1;
    QTest::newRow("link loop") << "loop" << 1;
}

void ToolWritesTest::outputToAPipeOrDeviceKeepsIt()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("in.csv"));
    const QString hy3 = tmp.filePath(QStringLiteral("1.hy3"));
    QVERIFY(putFile(csv, stopsCsv(3)));
    QCOMPARE(tool({QStringLiteral("import-csv"), csv, hy3}).status, 0);
    QString out = tmp.filePath(QStringLiteral("out"));
    const QByteArray name = QFile::encodeName(out);
    int reader = -1;
    // The file type that out must still have after the run. A tool that renamed a finished file
    // over it would leave a regular file instead.
    mode_t type = S_IFIFO;
    if (kind.contains(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        // Without O_NONBLOCK this open would itself wait for a writer. It comes before the tool
        // starts, so that the tool finds a reader.
        if (kind == QLatin1String("fifo")) QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (kind == QLatin1String("device")) {
        type = S_IFCHR;
        // Numbers 1 and 3 are the null device on Linux. Making a device node needs privileges, so
        // without them the system's own /dev/null is used.
        if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) out = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("full")) {
        type = S_IFCHR;
        out = QStringLiteral("/dev/full");
    } else {
        type = S_IFLNK;
        // The first link points to a name that does not exist yet, which a symbolic link may do.
        // The second closes the circle: out leads to out2 and out2 back to out.
        QVERIFY(QFile::link(out + QStringLiteral("2"), out));
        QVERIFY(QFile::link(out, out + QStringLiteral("2")));
    }
    const Run r = tool({QStringLiteral("export-csv"), hy3, out});
    QCOMPARE(r.status, status);
    if (status != 0) QVERIFY2(r.err.contains(out), qPrintable(r.err));
    // The tool has ended by now, but what it wrote stays in the pipe as long as this reader is
    // open. Three short rows fit well within 4096 bytes.
    if (reader >= 0) {
        QByteArray got(4096, '\0');
        const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
        ::close(reader);
        QVERIFY(n > 0);
        QVERIFY2(got.left(int(n)).contains("停留所3"), got.left(int(n)).constData());
    }
    struct stat st {};
    // lstat looks at the entry itself. Plain stat would follow the links, and on the loop it would
    // fail.
    QCOMPARE(::lstat(QFile::encodeName(out).constData(), &st), 0);
    QCOMPARE(st.st_mode & S_IFMT, type);
}

void ToolWritesTest::standardOutputFailuresAreTold_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("sizeLimit");
    // /dev/full fails writes for want of space, while the size limit fails them because the file
    // may not grow. The message has to be the same for both.
    QTest::newRow("export-csv, full disk") << "export-csv" << false;
    QTest::newRow("export-csv, size limit") << "export-csv" << true;
    QTest::newRow("check, full disk") << "check" << false;
    QTest::newRow("check, size limit") << "check" << true;
}

void ToolWritesTest::standardOutputFailuresAreTold()
{
    QFETCH(QString, command);
    QFETCH(bool, sizeLimit);
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("in.csv"));
    const QString hy3 = tmp.filePath(QStringLiteral("1.hy3"));
    // Sixty stops, so that what either command prints is longer than the 1024 bytes allowed in the
    // limited rows.
    QVERIFY(putFile(csv, stopsCsv(60)));
    QCOMPARE(tool({QStringLiteral("import-csv"), csv, hy3}).status, 0);
    QProcess p;
    const QString out = sizeLimit ? tmp.filePath(QStringLiteral("stdout")) : QStringLiteral("/dev/full");
    // Standard output goes straight to the file or device and not through the test, so the failure
    // can be told only on standard error.
    p.setStandardOutputFile(out);
    // Far less than the output: the write fails (the limit's signal does not end the tool).
    if (sizeLimit) limitFileSize(p, 1024);
    p.start(QStringLiteral(KZ_FARE_TOOL), {command, hy3});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("kazami-fare: 標準出力に書き込めません（ディスクがいっぱいです）。")), qPrintable(err));
}

void ToolWritesTest::hugeInputsAreReadOnlyToTheirBounds_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    // The %1 is filled in by the test, which knows the number of surplus bytes only once the real
    // file has been made.
    QTest::newRow("check of a 4 GiB .hy3") << "check" << 1 << "余分なデータが%1バイト";
    QTest::newRow("export-csv of a 4 GiB .hy3") << "export-csv" << 1 << "余分なデータが%1バイト";
    QTest::newRow("import-csv of 4 GiB of NULs") << "import-csv" << 1 << "1行目: 行が長すぎます（512 KiB を超えています）";
    // The second word chooses the contents of the input and is cut off again before the command is
    // run.
    QTest::newRow("import-csv of 4 GiB of blank lines") << "import-csv lines" << 1 << "ファイルが大きすぎます（64 MiB を超えています）";
}

void ToolWritesTest::hugeInputsAreReadOnlyToTheirBounds()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit leaves");
#endif
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, told);
    QTemporaryDir tmp;
    const QString in = tmp.filePath(command.startsWith(QLatin1String("import")) ? QStringLiteral("in.csv") : QStringLiteral("1.hy3"));
    if (!command.startsWith(QLatin1String("import"))) {
        QVERIFY(putFile(tmp.filePath(QStringLiteral("in.csv")), stopsCsv(3)));
        // A valid .hy3 comes first, so the tool can read its records and then meets the surplus.
        QCOMPARE(tool({QStringLiteral("import-csv"), tmp.filePath(QStringLiteral("in.csv")), in}).status, 0);
    } else if (command.endsWith(QLatin1String("lines"))) {
        // Line breaks only, made without writing gigabytes: a first block of them, then a sparse
        // tail would be NULs, so the file is as long as the bound and a little more.
        QVERIFY(putFile(in, QByteArray(64 * 1024 * 1024 + 4096, '\n')));
    }
    // Sparse: 4 GiB that take no room on the disk.
    QFile f(in);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // A .hy3's message counts the bytes after its records.
    if (told.contains(QLatin1String("%1"))) told = told.arg((qint64(4) << 30) - f.size());
    // The added part reads as NULs. The import-csv input without "lines" was only just created by
    // the open above, so it is one line of NULs with no break in it. The file of line breaks is
    // not resized, as NULs would turn its tail into one long line.
    if (!command.endsWith(QLatin1String("lines"))) QVERIFY(f.resize(qint64(4) << 30));
    f.close();
    QProcess p;
    // Address space for the program and its libraries and the bounded reads, not for the file.
    p.setChildProcessModifier([] {
        rlimit r{};
        // 512 MiB, an eighth of the 4 GiB files, so a tool that tried to load or map one whole
        // would fail in another way than the message expected here.
        r.rlim_cur = r.rlim_max = rlim_t(512) << 20;
        ::setrlimit(RLIMIT_AS, &r);
    });
    // Takes the first word only, so "import-csv lines" is run as import-csv.
    QStringList args{command.section(QLatin1Char(' '), 0, 0), in};
    // The two converting commands need a path to write to; check takes only its input.
    if (command.startsWith(QLatin1String("import"))) args << tmp.filePath(QStringLiteral("out.hy3"));
    else if (command == QLatin1String("export-csv")) args << tmp.filePath(QStringLiteral("out.csv"));
    p.start(QStringLiteral(KZ_FARE_TOOL), args);
    QVERIFY(p.waitForFinished(120000));
    // Both streams are joined, so the message is found whichever of them a command uses for it.
    const QString all = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    QVERIFY2(all.contains(told), qPrintable(all));
    // Only the import rows name this file, and for them a refused input must leave no output
    // behind.
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("out.hy3"))));
}

int main(int argc, char **argv)
{
    return kztest::runEach<QCoreApplication, ToolWritesTest>(argc, argv);
}

#include "tst_toolwrites.moc"
