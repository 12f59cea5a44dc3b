// kazami-speak: arguments, readings, the WAV file and its exit codes.
#include "speaktool.h"

#include "sound/openjtalk.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The code starts at -1, which differs from the 0, 1 and 2 the tests expect.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Runs the tool's function inside this process, with temporary files in place of the three
// standard streams. The tool therefore sees this process's environment, and since its output is
// read only after it returns, a long output cannot block it as a full pipe would.
Run run(const QStringList &args, const QByteArray &input = {})
{
    std::FILE *in = tmpfile();
    std::FILE *out = tmpfile();
    std::FILE *err = tmpfile();
    std::fwrite(input.constData(), 1, size_t(input.size()), in);
    // The stream was just written; it must be repositioned before it can be read, and the tool has
    // to start at the first byte.
    std::rewind(in);
    Run r;
    r.code = kz::speaktool::run(args, {in, out, err});
    // Reads a stream from its start to its end and closes it, so each of the two output files may
    // be passed here only once.
    auto slurp = [](std::FILE *f) {
        std::fflush(f);
        std::rewind(f);
        QByteArray b;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.append(buf, qsizetype(n));
        std::fclose(f);
        return QString::fromUtf8(b);
    };
    r.out = slurp(out);
    r.err = slurp(err);
    std::fclose(in);
    return r;
}

// Reads the sample rate, stored low byte first from offset 24 of the WAV header; the caller must
// pass at least 27 bytes. For 48000 the bytes are 0x80 and 0xBB: 128 + 187 * 256. The uchar casts
// keep 0x80 from turning negative and filling the upper bits. The fourth byte is left out, which
// is fine for rates below 16777216.
quint32 wavRate(const QByteArray &b) { return quint32(uchar(b[24])) | quint32(uchar(b[25])) << 8 | quint32(uchar(b[26])) << 16; }

// The starting values describe a run that did not end normally, so a child that never started or
// never finished fails the tests' checks on status and code.
struct Limited {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString err;
};

// kazami-speak run as a process of its own under a limit (setrlimit in the child, as ulimit does).
Limited runLimited(const QStringList &args, int resource, rlim_t limit, const QByteArray &path = qgetenv("PATH"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changes PATH for the child only, which decides whether it can find open_jtalk; this process
    // keeps its own.
    env.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(path));
    p.setProcessEnvironment(env);
    // Runs in the child between fork and exec, so the limit binds the tool and not the test
    // program. Soft and hard limits are set alike.
    p.setChildProcessModifier([resource, limit] {
        const struct rlimit rl{limit, limit};
        ::setrlimit(resource, &rl);
    });
    p.start(QStringLiteral(KZ_SPEAK_PROGRAM), args);
    Limited r;
    // Waits up to five minutes; on a timeout or a failed start the untouched starting values go
    // back to the caller.
    if (!p.waitForFinished(300000)) return r;
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Asks the program's own choice of engine with default settings, so a machine without Open JTalk
// passes over the 48 kHz check instead of failing it.
bool openJTalkHere() { return kz::sound::OpenJTalk::choose({}, false).engine == kz::sound::VoiceEngine::OpenJTalk; }

} // namespace

// Most tests call run() in this process; those that need a resource limit or a real standard
// output start the built program instead.
class TestSpeak : public QObject {
    Q_OBJECT
private slots:
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown option") << QStringList{"--loud", "x"};
        QTest::newRow("dict without file") << QStringList{"--dict"};
        QTest::newRow("wav without file") << QStringList{"x", "--wav"};
        // Each option is complete here; what is refused is the two together.
        QTest::newRow("reading and wav") << QStringList{"--reading", "--wav", "a.wav", "x"};
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        // Status 2 marks a wrong command line, while the tests below expect 1 when a file, the
        // input or the output fails.
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.startsWith(QStringLiteral("kazami-speak: ")));
        QVERIFY(r.err.contains(QStringLiteral("使い方は「kazami-speak --help」で確かめてください。")));
        QVERIFY(r.out.isEmpty());
    }

    void helpInJapanese()
    {
        const Run r = run({"--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("使い方: kazami-speak")));
        for (const char *option : {"--dict", "--wav", "--reading", "終了コード"}) QVERIFY(r.out.contains(QString::fromUtf8(option)));
        QVERIFY(r.err.isEmpty());
    }

    void readingOfArgumentsAndInput()
    {
        Run r = run({"--reading", "2丁目", "JR"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("ニチョーメ\nジェイアール\n"));
        // With no text among the arguments, lines come from standard input. The first ends in CR
        // LF and the second in LF, and neither ending may show in the readings.
        r = run({"--reading"}, QByteArray("次は\r\n3番線\n"));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("ツギワ\nサンバンセン\n"));
        // "--" lets a text start with a dash.
        r = run({"--reading", "--", "-"});
        // Only the status is checked: the dash must be taken as text, whatever its reading.
        QCOMPARE(r.code, 0);
    }

    void bytesThatAreNotUtf8AreTold_data()
    {
        QTest::addColumn<bool>("asArgument");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("argument") << true << 2 << QStringLiteral("1 番目の文に UTF-8 でないバイトがあります。");
        QTest::newRow("standard input") << false << 1 << QStringLiteral("標準入力の 2 行目に UTF-8 でないバイトがあります。");
    }
    void bytesThatAreNotUtf8AreTold()
    {
        QFETCH(bool, asArgument);
        QFETCH(int, code);
        QFETCH(QString, says);
        const QByteArray bad("\x83\x6f\x83\x58"); // バス in Shift_JIS
        // The bad bytes go on the second input line, after a good one, to match the line number in
        // the expected message. As an argument they have already been decoded into a QString, so
        // there the tool has no raw bytes to look at.
        const Run r = asArgument ? run({"--reading", QString::fromLocal8Bit(bad)}) : run({"--reading"}, "次は\n" + bad + "\n");
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(r.out, QString()); // no empty reading printed as if it were one
    }

    void busReadings()
    {
        // The phrases every bus says, read as a bus says them.
        const Run r = run({"--reading", "お降りの方は", "停まります", "14時05分", "1日乗車券", "3日間", "後払い", "前乗り", "2番街"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.split(QLatin1Char('\n')),
                 (QStringList{"オオリノカタワ", "トマリマス", "ジュウヨジゴフン", "イチニチジョーシャケン", "ミッカカン", "アトバライ",
                              "マエノリ", "ニバンガイ", ""}));
    }

    void dictionary()
    {
        QTemporaryDir dir;
        const QString dict = dir.filePath(QStringLiteral("yomi.csv"));
        QFile f(dict);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("東町,ひがしまち\n");
        // Closing writes out the buffered line; the tool opens the file by name and would
        // otherwise find it empty.
        f.close();
        Run r = run({"--dict", dict, "--reading", "東町です"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("ヒガシマチデス\n"));
        // A rule line sets how the names it has no entry for read 町.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncating removed the 東町 entry, so 錦町 can get its チョー only from this rule.
        f.write("*町,ちょう\n");
        f.close();
        r = run({"--dict", dict, "--reading", "錦町です"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("ニシキチョーデス\n"));
        r = run({"--dict", dir.filePath(QStringLiteral("none.csv")), "--reading", "x"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("none.csv")));
        QVERIFY2(r.err.contains(QStringLiteral("読みの辞書")), qPrintable(r.err));
        // A pipe in the dictionary's place is refused at once, never waited on.
        const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
        // Nobody ever writes to this pipe, so a plain blocking open for reading would hang the
        // test here.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        r = run({"--dict", fifo, "--reading", "x"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("パイプ")), qPrintable(r.err));
    }

    void wavFile()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("out.wav"));
        Run r = run({"--wav", wav, "次は、本町二丁目です。"});
        QCOMPARE(r.code, 0);
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        QVERIFY(b.startsWith("RIFF") && b.mid(8, 8) == "WAVEfmt ");
        const quint32 rate = quint32(uchar(b[24])) | quint32(uchar(b[25])) << 8 | quint32(uchar(b[26])) << 16;
        // The header takes 44 bytes and each sample 2, in one channel: at 48000 Hz, 96000 bytes of
        // data make one second.
        const double seconds = double(b.size() - 44) / 2 / rate;
        QVERIFY2(seconds > 0.8 && seconds < 6, qPrintable(QString::number(seconds)));
        // Counts samples beyond 1000 either way, so that a silent file of the right length fails.
        // The bytes 0x00 0xFC join to 64512, which as qint16 is -1024 and counts. More than a
        // tenth of a second must be loud: over 4800 samples at 48000 Hz.
        int loud = 0;
        for (qsizetype i = 44; i + 1 < b.size(); i += 2)
            if (qAbs(qint16(quint16(uchar(b[i])) | quint16(uchar(b[i + 1])) << 8)) > 1000) ++loud;
        QVERIFY(loud > int(rate) / 10);
        // A folder that does not exist is a file error, told in Japanese with the file's name.
        r = run({"--wav", dir.filePath(QStringLiteral("no/such/out.wav")), "x"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("kazami-speak: ")) && r.err.contains(QStringLiteral("out.wav")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("cannot")));
    }

    void wavOfEitherEngine()
    {
        // Open JTalk's voice (48 kHz) where it is installed; espeak-ng's (22.05 kHz) with open_jtalk
        // hidden, told on standard error.
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("out.wav"));
        if (openJTalkHere()) {
            const Run r = run({"--wav", wav, "次は、本町二丁目です。"});
            QCOMPARE(r.code, 0);
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
            QFile f(wav);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(wavRate(f.readAll()), 48000u);
        }
        const QByteArray old = qgetenv("PATH");
        // run() works inside this process, so the process's own PATH has to change for open_jtalk
        // to disappear.
        qputenv("PATH", "/nonexistent");
        const Run r = run({"--wav", wav, "次は、本町二丁目です。"});
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the later tests without a PATH.
        qputenv("PATH", old);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("open_jtalk が見つからない")) && r.err.contains(QStringLiteral("espeak-ng")), qPrintable(r.err));
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(wavRate(f.readAll()), 22050u);
    }

    void fileSizeLimit_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("Open JTalk") << qgetenv("PATH");
        QTest::newRow("espeak-ng") << QByteArray("/nonexistent");
    }
    void fileSizeLimit()
    {
        // Under ulimit -f the file cannot be written: the message and status 1, not SIGXFSZ.
        QFETCH(QByteArray, path);
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("out.wav"));
        // 4096 bytes leave room for 2026 samples after the header, about 42 ms at 48000 Hz, so the
        // phrase cannot fit with either voice.
        const Limited r = runLimited({"--wav", wav, "次は、本町二丁目です。"}, RLIMIT_FSIZE, 4096, path);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("out.wav")), qPrintable(r.err));
        // The failed run must not leave a cut file behind.
        QVERIFY(!QFileInfo::exists(wav));
    }

    void fullStandardOutput()
    {
        // --reading to a full disk: the message and status 1, not a success with the lines lost.
        QProcess p;
        // This device opens normally but refuses every write as if the disk were full. Buffered
        // output may meet that error only when flushed, so the tool has to check that as well.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(KZ_SPEAK_PROGRAM), {QStringLiteral("--reading"), QStringLiteral("次は")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("標準出力に書き込めません")),
                 qPrintable(QString::fromUtf8(p.readAllStandardError())));
    }

    void addressSpaceLimit_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("mib");
        // The steps make memory run out at different points of the work, and both engines go
        // through every one of them, giving 16 rows.
        for (int mib : {64, 68, 80, 100, 120, 160, 200, 300}) {
            QTest::addRow("Open JTalk, %d MiB", mib) << qgetenv("PATH") << mib;
            QTest::addRow("espeak-ng, %d MiB", mib) << QByteArray("/nonexistent") << mib;
        }
    }
    void addressSpaceLimit()
    {
        // Under ulimit -v: the whole file with status 0, or a message with status 1; never an
        // abort, and never a cut file told as a success.
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than the limit leaves");
#endif
        QFETCH(QByteArray, path);
        QFETCH(int, mib);
        QTemporaryDir dir;
        const QString whole = dir.filePath(QStringLiteral("whole.wav"));
        const QString wav = dir.filePath(QStringLiteral("out.wav"));
        const QStringList text{"次は、本町2丁目です。お降りの方はお知らせください。"};
        // The unlimited run supplies the file to compare with, using the same PATH so that the
        // same engine speaks. The comparison relies on the engine giving equal bytes for equal
        // text.
        QCOMPARE(runLimited(QStringList{"--wav", whole} + text, RLIMIT_AS, RLIM_INFINITY, path).exitCode, 0);
        // The shift turns MiB into bytes: 64 becomes 67108864.
        const Limited r = runLimited(QStringList{"--wav", wav} + text, RLIMIT_AS, rlim_t(mib) << 20, path);
        // An abort or another fatal signal would be reported as CrashExit.
        QCOMPARE(r.status, QProcess::NormalExit);
        if (r.exitCode == 0) {
            QFile a(whole), b(wav);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), "a different file told as a success");
        } else {
            // The loader itself may not fit (127, its own message); else ours.
            QVERIFY2(r.exitCode == 1 || r.exitCode == 127, qPrintable(QString::number(r.exitCode)));
            QVERIFY2(!r.err.trimmed().isEmpty(), "no message");
            QVERIFY(!QFileInfo::exists(wav));
        }
    }

    // With neither --wav nor --reading, the text goes to the sound output.
    void speaksOnTheOutput()
    {
        // SDL's dummy driver in the test environment: no sound card needed.
        const Run r = run({"はい"});
        QCOMPARE(r.code, 0);
        // Nothing, or only which voice speaks where Open JTalk's is not installed.
        QVERIFY2(r.err.isEmpty() || (r.err.count(QLatin1Char('\n')) == 1 && r.err.contains(QStringLiteral("espeak-ng の日本語の声で話します"))),
                 qPrintable(r.err));
    }
};

// No widgets are used here, so a QCoreApplication is enough and no display is needed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSpeak t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_speak.moc"
