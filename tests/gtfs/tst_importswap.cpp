#include "tst_importswap.h"

#include "gtfsfixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>
#include <thread>

using namespace kztest;

namespace {

const QString kSetFile = QStringLiteral(".kazami-set");

// Every file under dir by relative path (folders as "<dir>"); the set file's random token left out.
QMap<QString, QByteArray> snapshot(const QString &dir, bool withSetFile = false)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (rel == kSetFile && !withSetFile) continue;
        files.insert(rel, it.fileInfo().isDir() ? QByteArray("<dir>") : fileBytes(path));
    }
    return files;
}

// A feed of `routes` patterns of two stops each (route r is pattern r + 1), the stops named after tag.
QString manyRoutesFeed(const QString &dir, int routes, const QByteArray &tag)
{
    QDir().mkpath(dir);
    QByteArray r = "route_id,agency_id,route_short_name,route_long_name,route_type\n";
    QByteArray t = "route_id,service_id,trip_id\n";
    QByteArray st = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (int i = 0; i < routes; ++i) {
        const QByteArray n = QByteArray::number(i);
        r += "R" + n + ",A," + QByteArray::number(i + 1) + ",線" + n + ",3\n";
        t += "R" + n + ",WD,T" + n + "\n";
        st += "T" + n + ",08:00:00,08:00:00,S" + QByteArray::number(i % 7) + ",1\nT" + n + ",08:05:00,08:05:00,S" +
              QByteArray::number(i % 7 + 1) + ",2\n";
    }
    QByteArray s = "stop_id,stop_name,stop_lat,stop_lon\n";
    for (int i = 0; i < 8; ++i) s += "S" + QByteArray::number(i) + "," + tag + QByteArray::number(i) + ",35.0,139.0\n";
    const QDir d(dir);
    putFile(d.filePath(QStringLiteral("agency.txt")), "agency_id,agency_name,agency_url,agency_timezone\nA,交通,https://example.invalid/,Asia/Tokyo\n");
    putFile(d.filePath(QStringLiteral("calendar.txt")),
            "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\nWD,1,1,1,1,1,0,0,20250101,20251231\n");
    putFile(d.filePath(QStringLiteral("routes.txt")), r);
    putFile(d.filePath(QStringLiteral("trips.txt")), t);
    putFile(d.filePath(QStringLiteral("stop_times.txt")), st);
    putFile(d.filePath(QStringLiteral("stops.txt")), s);
    return dir;
}

QStringList besideOut(const QString &parent)
{
    return QDir(parent).entryList({QStringLiteral(".out.*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

void ImportSwapTest::forceReplacesTheSetWhole_data()
{
    QTest::addColumn<bool>("earlierVersion"); // the old folder has no set file, only its routes.csv
    QTest::newRow("set file") << false;
    QTest::newRow("routes.csv of an earlier version") << true;
}

void ImportSwapTest::forceReplacesTheSetWhole()
{
    QFETCH(bool, earlierVersion);
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), manyRoutesFeed(tmp.filePath(QStringLiteral("a")), 74, "甲"), out}).status, 0);
    QVERIFY(QFileInfo::exists(QDir(out).filePath(QStringLiteral("74.hy3"))));
    if (earlierVersion) {
        QVERIFY(QFile::remove(QDir(out).filePath(kSetFile)));
        // A line break inside a quoted field is no line: 99 there names nothing of the set.
        QFile routes(QDir(out).filePath(QStringLiteral("routes.csv")));
        QVERIFY(routes.open(QIODevice::Append));
        routes.write(",R9,\"線\n99,偽\",行先,a,b,2,T9,\n");
        routes.close();
        QVERIFY(putFile(QDir(out).filePath(QStringLiteral("99.hy3")), "the user's"));
    }
    // The user's own: a file, a folder with a file, a link; and a file named as a new output.
    QVERIFY(putFile(QDir(out).filePath(QStringLiteral("memo.txt")), "mine"));
    QVERIFY(QDir(out).mkpath(QStringLiteral("notes/old")));
    QVERIFY(putFile(QDir(out).filePath(QStringLiteral("notes/old/a.txt")), "kept"));
    QVERIFY(QFile::link(QStringLiteral("memo.txt"), QDir(out).filePath(QStringLiteral("link"))));
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    // As root, a folder of another user's stays that user's.
    const bool root = ::geteuid() == 0;
    if (root) QCOMPARE(::chown(QFile::encodeName(out).constData(), 65534, 65534), 0);
    const QString feed = manyRoutesFeed(tmp.filePath(QStringLiteral("b")), 1, "乙");
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), feed, out});
    QCOMPARE(r.status, 0);
    QStringList hy3 = QDir(out).entryList({QStringLiteral("*.hy3")}, QDir::Files);
    if (earlierVersion) {
        QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("99.hy3"))), QByteArray("the user's"));
        hy3.removeOne(QStringLiteral("99.hy3"));
    }
    QCOMPARE(hy3, QStringList{QStringLiteral("1.hy3")});
    QCOMPARE(QDir(out).entryList({QStringLiteral("*.csv")}, QDir::Files),
             (QStringList{"1names.csv", "1tp.csv", "readings.csv", "routes.csv"}));
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("memo.txt"))), QByteArray("mine"));
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("notes/old/a.txt"))), QByteArray("kept"));
    QCOMPARE(QFileInfo(QDir(out).filePath(QStringLiteral("link"))).symLinkTarget(), QDir(out).filePath(QStringLiteral("memo.txt")));
    QCOMPARE(QFile::permissions(out) & 0x7077,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    if (root) QCOMPARE(QFileInfo(out).ownerId(), uint(65534));
    QCOMPARE(besideOut(tmp.path()), QStringList());
    // The new folder's set file names its set, so the next --force knows it.
    const QString set = QString::fromUtf8(fileBytes(QDir(out).filePath(kSetFile)));
    QVERIFY2(set.startsWith(QStringLiteral("kazami-set ")) && set.contains(QStringLiteral("\nset 1.hy3\n")) &&
                 !set.contains(QStringLiteral("memo.txt")),
             qPrintable(set));
    QVERIFY2(set.contains(QStringLiteral("\nold 74.hy3\n")), qPrintable(set));
}

void ImportSwapTest::swapCutShortIsSettled_data()
{
    QTest::addColumn<int>("state"); // 0 killed before the swap, 1 after it, 2 a replaced folder OUT no longer tells
    QTest::newRow("killed before the swap") << 0;
    QTest::newRow("killed after the swap, before the old folder was settled") << 1;
    QTest::newRow("a replaced folder whose new set is not told") << 2;
}

void ImportSwapTest::swapCutShortIsSettled()
{
    QFETCH(int, state);
    const bool swapped = state == 1;
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString feed = manyRoutesFeed(tmp.filePath(QStringLiteral("a")), 3, "甲");
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, out}).status, 0);
    const QMap<QString, QByteArray> published = snapshot(out, true);
    // What the killed import left beside: a folder named with its token.
    const QString stage = tmp.filePath(QStringLiteral(".out.kazami-new-Zz9Yy8"));
    QVERIFY(QDir().mkpath(stage));
    QVERIFY(putFile(QDir(stage).filePath(QStringLiteral("1.hy3")), "replaced or unpublished"));
    QVERIFY(putFile(QDir(stage).filePath(QStringLiteral("9.hy3")), "old set"));
    QVERIFY(putFile(QDir(stage).filePath(QStringLiteral("memo.txt")), "the user's, not yet moved across"));
    QVERIFY(QDir(stage).mkpath(QStringLiteral("notes")));
    QVERIFY(putFile(QDir(stage).filePath(QStringLiteral("notes/a.txt")), "kept"));
    QVERIFY(QDir(stage).mkpath(QStringLiteral("1tp.csv"))); // a folder named as a set file: never removed
    if (swapped) {
        // OUTDIR holds the killed import's set: its set file has the stage's token.
        QByteArray set = fileBytes(QDir(out).filePath(kSetFile));
        set.replace(set.mid(11, set.indexOf('\n') - 11), "Zz9Yy8");
        set += "old 9.hy3\n";
        QVERIFY(putFile(QDir(out).filePath(kSetFile), set));
    }
    if (state == 2) QVERIFY(putFile(QDir(stage).filePath(kSetFile), "kazami-set Other1\nset 9.hy3\n"));
    const QMap<QString, QByteArray> stageBefore = snapshot(stage, true);
    const QMap<QString, QByteArray> before = snapshot(out, true);
    // The next import, refused for its outputs there: it settles first all the same.
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QCOMPARE(r.status, 1);
    QMap<QString, QByteArray> after = snapshot(out, true);
    if (state == 0) {
        QVERIFY(after == published);
        QCOMPARE(besideOut(tmp.path()), QStringList());
        return;
    }
    if (state == 2) {
        // Nothing of it goes or moves into OUT: it is only put out of the way.
        QVERIFY(after == published);
        QCOMPARE(besideOut(tmp.path()), QStringList{QStringLiteral(".out.kazami-kept-Zz9Yy8")});
        QVERIFY(snapshot(tmp.filePath(QStringLiteral(".out.kazami-kept-Zz9Yy8")), true) == stageBefore);
        return;
    }
    // What neither set had went across; the rest of the replaced folder went, but the folder named
    // as an output, which stays where it was under another name.
    QCOMPARE(after.value(QStringLiteral("memo.txt")), QByteArray("the user's, not yet moved across"));
    QCOMPARE(after.value(QStringLiteral("notes/a.txt")), QByteArray("kept"));
    after.remove(QStringLiteral("memo.txt"));
    after.remove(QStringLiteral("notes"));
    after.remove(QStringLiteral("notes/a.txt"));
    QVERIFY(after == before);
    QCOMPARE(besideOut(tmp.path()), QStringList{QStringLiteral(".out.kazami-kept-Zz9Yy8")});
    QCOMPARE(QDir(tmp.filePath(QStringLiteral(".out.kazami-kept-Zz9Yy8"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("1tp.csv")});
}

void ImportSwapTest::twoImportsIntoOneNewFolderWithoutForce()
{
    QTemporaryDir tmp;
    const QString a = manyRoutesFeed(tmp.filePath(QStringLiteral("a")), 200, "甲");
    const QString b = manyRoutesFeed(tmp.filePath(QStringLiteral("b")), 200, "乙");
    QMap<QString, QByteArray> sets[2];
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), a, tmp.filePath(QStringLiteral("aloneA"))}).status, 0);
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), b, tmp.filePath(QStringLiteral("aloneB"))}).status, 0);
    sets[0] = snapshot(tmp.filePath(QStringLiteral("aloneA")));
    sets[1] = snapshot(tmp.filePath(QStringLiteral("aloneB")));
    for (int round = 0; round < 4; ++round) {
        const QString out = tmp.filePath(QStringLiteral("new%1").arg(round));
        QProcess first, second;
        first.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), a, out});
        second.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), b, out});
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        // One succeeds, the other is told; the folder holds the one set whole.
        QCOMPARE(first.exitCode() + second.exitCode(), 1);
        const QMap<QString, QByteArray> now = snapshot(out);
        QVERIFY(now == sets[first.exitCode() == 0 ? 0 : 1]);
        const QByteArray told = (first.exitCode() ? first : second).readAllStandardError();
        QVERIFY2(QString::fromUtf8(told).contains(QStringLiteral("--force")), told.constData());
    }
}

// kill -9 at random moments of a --force import: the folder holds the old set or the new one,
// and the next import succeeds. KZ_KILL_PATTERNS and KZ_KILL_TRIES make it the large run of
// tests/gtfs/killed-import.sh.
void ImportSwapTest::killedForceImportLeavesOneSet()
{
    const int patterns = envNumber("KZ_KILL_PATTERNS", 400);
    const int tries = envNumber("KZ_KILL_TRIES", 8);
    QTemporaryDir tmp;
    const QString feeds[2] = {manyRoutesFeed(tmp.filePath(QStringLiteral("a")), patterns, "甲"),
                              manyRoutesFeed(tmp.filePath(QStringLiteral("b")), patterns * 2 / 3, "乙")};
    const QString out = tmp.filePath(QStringLiteral("out"));
    QMap<QString, QByteArray> sets[2];
    qint64 took = 0;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), feeds[i], out}).status, 0);
        took = std::max(took, clock.elapsed());
        sets[i] = snapshot(out);
        QVERIFY(QFile::exists(QDir(out).filePath(kSetFile)));
    }
    QVERIFY(putFile(QDir(out).filePath(QStringLiteral("memo.txt")), "mine"));
    sets[0].insert(QStringLiteral("memo.txt"), "mine");
    sets[1].insert(QStringLiteral("memo.txt"), "mine");
    int now = 1, sawOld = 0, sawNew = 0;
    for (int t = 0; t < tries; ++t) {
        const int next = 1 - now;
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), QStringLiteral("--force"), feeds[next], out});
        QVERIFY(p.waitForStarted(30000));
        // The fault: a kill at a random moment of the import's span (a little past it, for the end).
        const qint64 at = QRandomGenerator::global()->bounded(took * 6 / 5 + 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(at));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(60000));
        const QMap<QString, QByteArray> found = snapshot(out);
        const bool old = found == sets[now], fresh = found == sets[next];
        QVERIFY2(old || fresh, qPrintable(QStringLiteral("try %1, killed at %2 ms: %3 entries").arg(t).arg(at).arg(found.size())));
        sawOld += old;
        sawNew += fresh;
        if (tries > 8) qInfo("try %d: killed at %lld ms of about %lld: %s set", t + 1, at, took, old ? "the old" : "the new");
        now = fresh ? next : now;
        // The next import settles what the killed one left and succeeds.
        const int other = 1 - now;
        const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), feeds[other], out});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(snapshot(out) == sets[other]);
        QCOMPARE(besideOut(tmp.path()), QStringList());
        now = other;
    }
    qInfo("%d patterns, %d kills: %d left the old set, %d the new one (an import took about %lld ms)", patterns, tries, sawOld,
          sawNew, took);
}
