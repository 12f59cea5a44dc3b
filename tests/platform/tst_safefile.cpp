// The one safe writer: a full disk or a size limit keeps the old file byte for byte and says so in
// Japanese, a killed writer's temporary is cleaned up at the next save while a living one's is not,
// two writers of one file each leave a whole file, and a folder that refuses is named.
#include "sizelimit.h"
#include "testrun.h"

#include "platform/inputfile.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kz;
using namespace kztest;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class SafeFileTest : public QObject {
    Q_OBJECT
private slots:
    void replacesKeepingModeAndLinks();
    void sizeLimitKeepsTheOldFile_data();
    void sizeLimitKeepsTheOldFile();
    void killedWritersTemporaryGoesAtTheNextSave();
    void twoWritersEachLeaveAWholeFile();
    void refusingFolderOrPathIsNamed();
    void reasonsAreJapanese();
    void pipesAndDevicesAreWrittenAsStreams();
    void fifoNobodyReadsIsRefused();
    void linkLoopIsAnError();
    void blockDeviceIsRefused();
    void inputsOpenWithoutWaiting_data();
    void inputsOpenWithoutWaiting();
};

void SafeFileTest::replacesKeepingModeAndLinks()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a.hy3"));
    put(file, "old");
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    QVERIFY(writeFileSafely(file, "new content"));
    QCOMPARE(bytesOf(file), QByteArray("new content"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));

    // A link stays a link and its target gets the content.
    const QString link = tmp.filePath(QStringLiteral("link.hy3"));
    QVERIFY(QFile::link(file, link));
    QVERIFY(writeFileSafely(link, "through the link"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(bytesOf(file), QByteArray("through the link"));

    // Written in parts, the file appears only at the commit.
    {
        SafeFileWriter w(tmp.filePath(QStringLiteral("parts.csv")));
        QVERIFY(w.write("a,") && w.write(QByteArray("b\n")));
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("parts.csv"))));
        QVERIFY(w.commit());
    }
    QCOMPARE(bytesOf(tmp.filePath(QStringLiteral("parts.csv"))), QByteArray("a,b\n"));
    // Dropped without a commit: nothing.
    {
        SafeFileWriter w(tmp.filePath(QStringLiteral("dropped.csv")));
        QVERIFY(w.write("x"));
    }
    QCOMPARE(entries(tmp.path()), (QStringList{"a.hy3", "link.hy3", "parts.csv"}));
}

void SafeFileTest::sizeLimitKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("old"); // empty: no file before
    QTest::addColumn<bool>("inParts");
    QTest::newRow("replace") << QByteArray("the user's good file") << false;
    QTest::newRow("replace, in parts") << QByteArray("the user's good file") << true;
    QTest::newRow("new file") << QByteArray() << false;
}

void SafeFileTest::sizeLimitKeepsTheOldFile()
{
    QFETCH(QByteArray, old);
    QFETCH(bool, inParts);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("7.hy3"));
    if (!old.isEmpty()) put(file, old);
    // Larger than the limit; the signal the limit raises must not end the program.
    const ChildRun r = underFileSizeLimit(1024, [&](QByteArray &out) {
        WriteResult w;
        if (inParts) {
            SafeFileWriter writer(file);
            for (int i = 0; i < 100; ++i) writer.write(QByteArray(100, 'x'));
            w = writer.commit();
        } else {
            w = writeFileSafely(file, QByteArray(5000, 'x'));
        }
        out = w.message.toUtf8();
        return w.ok ? 0 : w.error;
    });
    QCOMPARE(r.status, EFBIG);
    const QString message = QString::fromUtf8(r.output);
    QVERIFY2(message.contains(file) && message.contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(message));
    if (old.isEmpty()) {
        QVERIFY(message.contains(QStringLiteral("ファイルは作っていません")));
        QVERIFY(entries(tmp.path()).isEmpty());
    } else {
        QVERIFY(message.contains(QStringLiteral("元のファイルはそのままです")));
        QCOMPARE(bytesOf(file), old);
        QCOMPARE(entries(tmp.path()), QStringList{"7.hy3"});
    }
}

void SafeFileTest::killedWritersTemporaryGoesAtTheNextSave()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("kazami.in4"));
    put(file, "old");
    // Someone's files that only look alike stay.
    for (const char *name : {"kazami.in4.kazami-tmp-abc", "kazami.in4.ABCDEF", "other.in4.kazami-tmp-ABCDEF"})
        put(tmp.filePath(QLatin1String(name)), "keep");

    // A child stops in the middle of its write and is killed there.
    int p[2];
    QCOMPARE(::pipe(p), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        SafeFileWriter w(file);
        w.write("half");
        ::write(p[1], "w", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    QCOMPARE(::read(p[0], &c, 1), ssize_t(1));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(p[0]);
    ::close(p[1]);
    const QStringList afterKill = entries(tmp.path());
    QCOMPARE(afterKill.size(), 5);

    // A living writer of the same file, and the next save.
    SafeFileWriter living(file);
    QVERIFY(living.write("second copy"));
    QCOMPARE(entries(tmp.path()).size(), 5); // the killed one's went, the living one's came
    QVERIFY(writeFileSafely(file, "next save"));
    QCOMPARE(bytesOf(file), QByteArray("next save"));
    QVERIFY(living.commit());
    QCOMPARE(bytesOf(file), QByteArray("second copy"));
    QCOMPARE(entries(tmp.path()), (QStringList{"kazami.in4", "kazami.in4.ABCDEF", "kazami.in4.kazami-tmp-abc",
                                               "other.in4.kazami-tmp-ABCDEF"}));
}

void SafeFileTest::twoWritersEachLeaveAWholeFile()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("kazami.in4"));
    const QByteArray first(200000, 'a');
    const QByteArray second(100000, 'b');
    SafeFileWriter a(file);
    SafeFileWriter b(file);
    for (int i = 0; i < 10; ++i) {
        QVERIFY(a.write(first.mid(i * 20000, 20000)));
        QVERIFY(b.write(second.mid(i * 10000, 10000)));
    }
    QVERIFY(a.commit());
    QCOMPARE(bytesOf(file), first);
    QVERIFY(b.commit());
    QCOMPARE(bytesOf(file), second);
    QCOMPARE(entries(tmp.path()), QStringList{"kazami.in4"});
}

void SafeFileTest::refusingFolderOrPathIsNamed()
{
    QTemporaryDir tmp;
    const WriteResult missing = writeFileSafely(tmp.filePath(QStringLiteral("no/such/folder/a.csv")), "x");
    QVERIFY(!missing);
    QCOMPARE(missing.error, ENOENT);
    QVERIFY2(missing.message.contains(tmp.filePath(QStringLiteral("no/such/folder"))) &&
                 missing.message.contains(QStringLiteral("フォルダがありません")),
             qPrintable(missing.message));
    // A folder that is there but makes no files: not said to be missing.
    if (QFileInfo(QStringLiteral("/proc/self")).isDir()) {
        const WriteResult proc = writeFileSafely(QStringLiteral("/proc/kazami-test.in4"), "x");
        QVERIFY(!proc);
        QVERIFY2(!proc.message.contains(QStringLiteral("フォルダがありません")), qPrintable(proc.message));
        QVERIFY2(proc.message.contains(QStringLiteral("/proc")), qPrintable(proc.message));
    }

    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("dir.hy3")));
    const WriteResult dir = writeFileSafely(tmp.filePath(QStringLiteral("dir.hy3")), "x");
    QCOMPARE(dir.error, EISDIR);
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("dir.hy3"))).isDir());

    // A folder that takes no new files, holding a file that could be written in place: the safe
    // form refuses and names the folder, the file stays. Tried as an ordinary user (root may write
    // anywhere).
    const QString ro = tmp.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(ro));
    put(ro + QStringLiteral("/1.hy3"), "kept");
    const QByteArray roName = QFile::encodeName(ro);
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    QCOMPARE(::chown(QFile::encodeName(tmp.path()).constData(), user, gid_t(-1)), 0);
    QCOMPARE(::chown(roName.constData(), user, gid_t(-1)), 0);
    QCOMPARE(::chown(QFile::encodeName(ro + QStringLiteral("/1.hy3")).constData(), user, gid_t(-1)), 0);
    QCOMPARE(::chmod(roName.constData(), 0555), 0);
    const ChildRun r = inChild([&](QByteArray &out) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(user) != 0)) return 99;
        const WriteResult w = writeFileSafely(ro + QStringLiteral("/1.hy3"), "new");
        out = w.message.toUtf8();
        return w.error;
    });
    ::chmod(roName.constData(), 0755);
    QCOMPARE(r.status, EACCES);
    const QString message = QString::fromUtf8(r.output);
    QVERIFY2(message.contains(QStringLiteral("フォルダ「%1」").arg(ro)) &&
                 message.contains(QStringLiteral("書き込む権限がありません")) &&
                 message.contains(QStringLiteral("元のファイルはそのままです")),
             qPrintable(message));
    QCOMPARE(bytesOf(ro + QStringLiteral("/1.hy3")), QByteArray("kept"));
    QCOMPARE(entries(ro), QStringList{"1.hy3"});

    // A file made read-only in a folder that takes new files is not replaced either.
    const QString locked = tmp.filePath(QStringLiteral("locked.hy3"));
    put(locked, "kept");
    QCOMPARE(::chown(QFile::encodeName(locked).constData(), user, gid_t(-1)), 0);
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    const ChildRun l = inChild([&](QByteArray &out) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(user) != 0)) return 99;
        const WriteResult w = writeFileSafely(locked, "new");
        out = w.message.toUtf8();
        return w.error;
    });
    QCOMPARE(l.status, EACCES);
    QVERIFY2(QString::fromUtf8(l.output) == QStringLiteral("「%1」に書き込めません（書き込む権限がありません）。元のファイルはそのままです。").arg(locked),
             l.output.constData());
    QCOMPARE(bytesOf(locked), QByteArray("kept"));
}

void SafeFileTest::reasonsAreJapanese()
{
    for (const int e : {ENOSPC, EFBIG, EDQUOT})
        QCOMPARE(systemReason(e), QStringLiteral("ディスクがいっぱいです"));
    for (int e = 1; e < 134; ++e) {
        const QString r = systemReason(e);
        QVERIFY2(!r.isEmpty() && !r.contains(QLatin1String("Unknown")) && r.at(0).unicode() > 0x3000, qPrintable(r));
    }
}

void SafeFileTest::pipesAndDevicesAreWrittenAsStreams()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A reader on the FIFO takes every byte; the FIFO stays a FIFO.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const QByteArray data("運賃,1\n");
    QVERIFY(writeFileSafely(fifo, data));
    QByteArray got(64, '\0');
    const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
    ::close(reader);
    QCOMPARE(got.left(int(n)), data);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    // Through a link, as /dev/stdout is one to /proc/self/fd/1: the pipe written, the link kept.
    const QString via = dir.filePath(QStringLiteral("via"));
    QVERIFY(QFile::link(fifo, via));
    const int second = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(second >= 0);
    QVERIFY(writeFileSafely(via, data));
    const ssize_t m = ::read(second, got.data(), size_t(got.size()));
    ::close(second);
    QCOMPARE(got.left(int(m)), data);
    QCOMPARE(QFileInfo(via).symLinkTarget(), fifo);

    // A full device's failure is told as the disk being full, and the device stays.
    const WriteResult full = writeFileSafely(QStringLiteral("/dev/full"), data);
    QVERIFY(!full);
    QCOMPARE(full.error, ENOSPC);
    QVERIFY2(full.message.contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(full.message));
    QCOMPARE(::stat("/dev/full", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));

    // A device made in the folder (as root), written through and kept.
    const QString null = dir.filePath(QStringLiteral("null"));
    if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        QVERIFY(writeFileSafely(null, data));
        QCOMPARE(::lstat(QFile::encodeName(null).constData(), &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
    }
    QVERIFY(writeFileSafely(QStringLiteral("/dev/null"), data));
    QCOMPARE(::stat("/dev/null", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
    // No temporary was made beside any of them.
    for (const QString &e : entries(dir.path())) QVERIFY2(!e.contains(QLatin1String(kTempMark)), qPrintable(e));
}

void SafeFileTest::fifoNobodyReadsIsRefused()
{
    // Not waited on for ever: refused at once, and left a FIFO.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const WriteResult w = writeFileSafely(fifo, QByteArray("x"));
    QVERIFY(!w);
    QCOMPARE(w.error, ENXIO);
    QVERIFY2(w.message.contains(fifo) && w.message.contains(QStringLiteral("読み手がいません")), qPrintable(w.message));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void SafeFileTest::linkLoopIsAnError()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    QVERIFY(QFile::link(b, a));
    QVERIFY(QFile::link(a, b));
    for (const QString &path : {a, b, dir.filePath(QStringLiteral("a/x"))}) {
        const WriteResult w = writeFileSafely(path, QByteArray("x"));
        QVERIFY2(!w, qPrintable(path));
        QCOMPARE(w.error, ELOOP);
    }
    QCOMPARE(QFileInfo(a).symLinkTarget(), b);
    QCOMPARE(QFileInfo(b).symLinkTarget(), a);
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void SafeFileTest::blockDeviceIsRefused()
{
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    // Loop device 0's numbers; made only as root, and never opened.
    if (::mknod(QFile::encodeName(disk).constData(), S_IFBLK | 0600, makedev(7, 0)) != 0) QSKIP("making a device needs root");
    const WriteResult w = writeFileSafely(disk, QByteArray("x"));
    QVERIFY(!w);
    QVERIFY2(w.message.contains(QStringLiteral("通常のファイルではありません")), qPrintable(w.message));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(disk).constData(), &st), 0);
    QVERIFY(S_ISBLK(st.st_mode));
}

void SafeFileTest::inputsOpenWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fault");
    QTest::newRow("file") << "file" << int(InputFault::None);
    QTest::newRow("missing") << "missing" << int(InputFault::Missing);
    QTest::newRow("under a file") << "under a file" << int(InputFault::Missing);
    QTest::newRow("folder") << "folder" << int(InputFault::Folder);
    QTest::newRow("fifo") << "fifo" << int(InputFault::NotAFile);
    QTest::newRow("device") << "device" << int(InputFault::NotAFile);
    QTest::newRow("link loop") << "link loop" << int(InputFault::Unreadable);
    QTest::newRow("too large") << "too large" << int(InputFault::TooLarge);
}

void SafeFileTest::inputsOpenWithoutWaiting()
{
    QFETCH(QString, kind);
    QFETCH(int, fault);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("in"));
    if (kind == QLatin1String("file")) put(path, "abc");
    if (kind == QLatin1String("under a file")) {
        put(path, "abc");
        path += QStringLiteral("/x");
    }
    if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(path));
    if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    if (kind == QLatin1String("device")) path = QStringLiteral("/dev/zero");
    if (kind == QLatin1String("link loop")) {
        QVERIFY(QFile::link(path, path + QStringLiteral("2")));
        QVERIFY(QFile::link(path + QStringLiteral("2"), path));
    }
    if (kind == QLatin1String("too large")) {
        // Sparse: a gigabyte that takes no room, of which only the limit and one byte are read.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(1) << 30));
    }
    QByteArray bytes("left over");
    const InputResult r = readInputFile(path, 16, &bytes);
    QCOMPARE(int(r.fault), fault);
    QCOMPARE(bytes, r.ok() ? QByteArray("abc") : QByteArray());
    QVERIFY(r.ok() || !r.reason().isEmpty());
}

int main(int argc, char **argv)
{
    return kztest::runEach<QCoreApplication, SafeFileTest>(argc, argv);
}

#include "tst_safefile.moc"
