// kazami-ticket: the plug-in check and the ticket drawing, in process and as the built program.
#include "memoryladder.h"
#include "plugins.h"
#include "testrun.h"
#include "tickettool.h"
#include "unreadable.h"

#include "platform/fonts.h"
#include "preview/pluginhost.h"
#include "preview/ticketpainter.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <sys/resource.h>

namespace {

// A status of -1 marks a run that has not been made: the exit statuses these tests expect are 0, 1
// and 2, so an unset value cannot pass for a result.
struct Run {
    int status = -1;
    QString out, err;
};

// Calls the tool's entry point in this process, with two memory buffers in place of standard
// output and error. Both must be opened for writing first, since a QBuffer that is not open takes
// no data. The bytes are read back as UTF-8, so tests can compare whole Japanese messages.
// Permission changes made by a test also hold here, which is why the unreadable-file row uses this
// path and not the built program.
Run run(const QStringList &args)
{
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run r;
    r.status = kz::tickettool::run(args, out, err);
    r.out = QString::fromUtf8(out.data());
    r.err = QString::fromUtf8(err.data());
    return r;
}

// The path comes from the build as a string macro. Several expectations below depend on this
// plug-in's contents: a picture of 230 by 112 and exactly two companies, numbered 0 and 1.
const QString kDemo = QStringLiteral(KZ_DEMO_PLUGIN);

} // namespace

// Qt Test runs the private slots as tests, in the order declared, and feeds each from the slot of
// the same name ending in _data where there is one. A test that is defined below but not declared
// here as a slot would not be run.
class TestTicketTool : public QObject {
    Q_OBJECT
private slots:
    void checkPrintsWhatTheOptionsPageShows();
    void checkOfAPluginWithoutCommentOrCompanies();
    void checkNamesTheFirstError_data();
    void checkNamesTheFirstError();
    void checkRefusesWhatIsNoPluginFile_data();
    void checkRefusesWhatIsNoPluginFile();
    void renderDrawsWhatTheConsoleShows();
    void renderArguments_data();
    void renderArguments();
    void renderRefusalsNameTheFault_data();
    void renderRefusalsNameTheFault();
    void renderTellsOfABarcodeLeftOut();
    void aPictureThatCannotBeWrittenKeepsTheOldOne();
    void helpAndErrorsInJapanese_data();
    void helpAndErrorsInJapanese();
    void exitStatusesOfTheProgram();
    void runningOutOfMemoryIsAMessage();
    void fullStandardOutputIsAnError();
};

// The expected text is put together from what PluginHost and propertyLines return for the same
// file, not from fixed strings. A change to the demo's wording therefore passes, while a
// difference between tool and host shows.
void TestTicketTool::checkPrintsWhatTheOptionsPageShows()
{
    const Run r = run({QStringLiteral("check"), kDemo});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    kz::preview::PluginHost host;
    kz::preview::PlgInfo info;
    // The host answers 1 for success. Checking it here keeps the comparison below from being made
    // against an unfilled info.
    QCOMPARE(host.KZ4_GetPlgInfo(kDemo, info), 1);
    QString comment;
    host.KZ4_SetPlgComment(kDemo, comment);
    QStringList companies;
    host.KZ4_SetCorpAddList(kDemo, companies);
    // The size is checked before companies[0] and companies[1] are read further down; a failed
    // QCOMPARE leaves the test, so the indexing cannot run past the list.
    QCOMPARE(companies.size(), 2);
    QString want = u"プラグイン: "_qs + kDemo + u"\nプラグインのプロパティ：\n"_qs;
    for (const QString &line : kz::preview::propertyLines(info)) want += u"  "_qs + line + u'\n';
    want += u"プラグインの特記事項：\n"_qs;
    // split keeps empty parts, so a blank line within the comment is expected as a line of two
    // spaces rather than being dropped.
    for (const QString &line : comment.split(u'\n')) want += u"  "_qs + line + u'\n';
    want += u"社名（集中操作盤の一覧、--company の番号）：\n  0  "_qs + companies[0] + u"\n  1  "_qs + companies[1] + u'\n';
    QCOMPARE(r.out, want);
}

// A plug-in text with nothing but a size must still print both headings, each followed by the word
// for none. Only the start and the end of the output are pinned, which leaves the property lines
// between them free.
void TestTicketTool::checkOfAPluginWithoutCommentOrCompanies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.4SP"));
    QVERIFY(kztest::writeBytes(path, kztest::pluginText("width = 9\nheight = 9\n")));
    const Run r = run({QStringLiteral("check"), path});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.startsWith(u"プラグイン: "_qs + path + u'\n'));
    QVERIFY(r.out.endsWith(u"プラグインの特記事項：\n  （なし）\n社名（集中操作盤の一覧、--company の番号）：\n  （なし）\n"_qs));
    QVERIFY(!r.out.contains(u"上記"_qs)); // on a terminal nothing is above
}

void TestTicketTool::checkNamesTheFirstError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("size") << kztest::pluginText("width = 220\nheight = 0\n")
                          << QStringLiteral(": 4 行目、項目 height: 0 は 1〜2000 の範囲外です\n");
    QTest::newRow("first of two") << kztest::pluginText("width = x\nheight = 0\n")
                                  << QStringLiteral(": 3 行目、項目 width: 「x」は整数ではありません\n");
    QTest::newRow("element") << kztest::pluginText("width = 9\nheight = 9\n", "[star]\n")
                             << QStringLiteral(": 6 行目、項目 star: [star] という節や要素はありません\n");
    // The length 6 is given because a QByteArray made from the bare literal would end at the first
    // NUL. The literal is split after \x7F since E is a hex digit and would otherwise be read as
    // part of the escape.
    QTest::newRow("binary") << QByteArray("\x7F" "ELF\0\0", 6)
                            << QStringLiteral(": 1 行目: NUL バイトがあります（バイナリデータで、テキストではありません）\n");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral(": 1 行目: 最初の行は「format = kazami-ticket 1」でなければなりません\n");
    QTest::newRow("cut inside a character")
        << kztest::pluginText("width = 9\nheight = 9\n", {}, "一番交通").chopped(3)
        << QStringLiteral(": 7 行目: UTF-8 の文字として読めないバイトがあります（UTF-8 のテキストではありません）\n");
    QTest::newRow("code page 932")
        << kztest::pluginText("width = 9\nheight = 9\n", {}, "\x88\xea\x94\xd4\n")
        << QStringLiteral(": 7 行目: UTF-8 の文字として読めないバイトがあります（UTF-8 のテキストではありません）\n");
    // The filler alone is 1 + 1048576 + 1 bytes, already over 1 MiB. The message has no line
    // number because the size concerns the file as a whole.
    QTest::newRow("over 1 MiB") << kztest::pluginText("width = 9\nheight = 9\n", "#" + QByteArray(1024 * 1024, 'x') + "\n")
                                << QStringLiteral(": 1 MiB を超えています\n");
    QTest::newRow("unknown field") << kztest::pluginText("width = 9\nheight = 9\ncolour = #000000\n")
                                   << QStringLiteral(": 5 行目、項目 colour: [ticket] にはない項目です\n");
}

// The whole of standard error is compared, not a part of it, so a second message or a stray
// library warning written through the tool would fail the row. Standard output must stay empty: no
// half report before the error.
void TestTicketTool::checkNamesTheFirstError()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.4SP"));
    QVERIFY(kztest::writeBytes(path, text));
    const Run r = run({QStringLiteral("check"), path});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, path + error);
}

// The kind is a keyword that the test turns into a file system state. "missing" needs no
// preparation, because the path inside a fresh temporary folder does not exist yet.
void TestTicketTool::checkRefusesWhatIsNoPluginFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral(": ファイルがありません\n");
    QTest::newRow("a folder") << QStringLiteral("a folder")
                              << QStringLiteral(": 通常のファイルではありません（フォルダ、パイプ、デバイスなど）\n");
    QTest::newRow("unreadable") << QStringLiteral("unreadable") << QStringLiteral(": 読めません: 読む権限がありません\n");
}

void TestTicketTool::checkRefusesWhatIsNoPluginFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.4SP"));
    if (kind == QStringLiteral("a folder")) QVERIFY(QDir().mkdir(path));
    // Optional, so that only the unreadable row changes the user. Being declared after dir, it is
    // destroyed before dir, and the temporary folder is then cleared away without the guard in
    // force.
    std::optional<kztest::NotRoot> user;
    if (kind == QStringLiteral("unreadable")) {
        // The content is a valid plug-in text, so the missing read permission is the only possible
        // reason for a refusal. The file has to be written and locked before the user changes;
        // root would read it whatever its permission bits say, hence the guard.
        QVERIFY(kztest::writeBytes(path, kztest::stopAndNumber()));
        QVERIFY(kztest::makeUnreadable(path));
        user.emplace();
        QVERIFY(user->ok());
    }
    const Run r = run({QStringLiteral("check"), path});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, path + error);
}

// Renders with every option set, then draws the same values through PluginHost and compares pixel
// by pixel. When an option is added to the argument list, the matching field of the request below
// must be set too, or the two pictures drift apart.
void TestTicketTool::renderDrawsWhatTheConsoleShows()
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("t.png"));
    const QStringList args{QStringLiteral("render"), kDemo, png, QStringLiteral("--stop"), QStringLiteral("風見駅前"),
                           QStringLiteral("--route"), QStringLiteral("101"), QStringLiteral("--ticket"), QStringLiteral("12"),
                           QStringLiteral("--record"), QStringLiteral("4"), QStringLiteral("--company"), QStringLiteral("1"),
                           QStringLiteral("--date"), QStringLiteral("2026/01/09"), QStringLiteral("--time"), QStringLiteral("08:05:00")};
    const Run r = run(args);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QImage written(png);
    // A file that is missing or does not load gives a null image of size 0 by 0, so this line also
    // proves that a picture was written.
    QCOMPARE(written.size(), QSize(230, 112));

    // The same request drawn as the console draws it: a white picture, then the host.
    kz::preview::PluginHost host;
    kz::preview::TicketRequest request;
    request.plugin = kDemo;
    request.stopName = QStringLiteral("風見駅前");
    request.route = 101;
    request.ticketNo = 12;
    request.recordNo = 4;
    request.company = 1;
    request.date = QStringLiteral("2026/01/09");
    request.time = QStringLiteral("08:05:00");
    // A new QImage has undefined pixels, so the white fill that follows is needed wherever the
    // drawing leaves the ground untouched.
    QImage console(230, 112, QImage::Format_RGB32);
    console.fill(Qt::white);
    {
        // The inner block ends the painter before the image is compared, so all drawing on it is
        // finished.
        QPainter painter(&console);
        QCOMPARE(host.KZ4_DrawSeiriken(painter, request), 1);
    }
    // QImage counts two pictures of different formats as unequal even if they look the same, so
    // the loaded PNG is first brought to the format of the console picture.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), console);

    // Another company changes the picture.
    QStringList other = args;
    // The value stands right after its option, hence the index plus one. -1 means no company
    // chosen. The second run writes over the same PNG, so the comparison with the console picture
    // has to be finished before it.
    other[other.indexOf(QStringLiteral("--company")) + 1] = QStringLiteral("-1");
    QCOMPARE(run(other).status, 0);
    QVERIFY(QImage(png).convertToFormat(QImage::Format_RGB32) != console);
}

// Status 2 stands for arguments that are refused and 0 for a drawn ticket. The limits are tested
// from outside: 40000 is above 32767, the largest signed 16-bit number, -2 is just below the
// permitted -1, and 99 is past the plug-in's last company, 1.
void TestTicketTool::renderArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::newRow("defaults") << QStringList() << 0;
    QTest::newRow("month-day-year date") << QStringList{QStringLiteral("--date"), QStringLiteral("01-09-2026")} << 0;
    QTest::newRow("bad date") << QStringList{QStringLiteral("--date"), QStringLiteral("2026/13/01")} << 2;
    QTest::newRow("bad time") << QStringList{QStringLiteral("--time"), QStringLiteral("25:00:00")} << 2;
    QTest::newRow("ticket beyond 16 bits") << QStringList{QStringLiteral("--ticket"), QStringLiteral("40000")} << 2;
    QTest::newRow("route not a number") << QStringList{QStringLiteral("--route"), QStringLiteral("12a")} << 2;
    QTest::newRow("company below -1") << QStringList{QStringLiteral("--company"), QStringLiteral("-2")} << 2;
    QTest::newRow("option without its value") << QStringList{QStringLiteral("--stop")} << 2;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--size"), QStringLiteral("3")} << 2;
    QTest::newRow("a third file") << QStringList{QStringLiteral("more.png")} << 2;
    QTest::newRow("unknown option last") << QStringList{QStringLiteral("--bogus")} << 2;
    QTest::newRow("company past the plug-in's two") << QStringList{QStringLiteral("--company"), QStringLiteral("99")} << 2;
    QTest::newRow("the plug-in's last company") << QStringList{QStringLiteral("--company"), QStringLiteral("1")} << 0;
}

// One expected status decides three results: the picture exists only on 0, and standard error is
// empty only on 0. Every row gets a new folder, so a PNG from an earlier row cannot satisfy the
// check.
void TestTicketTool::renderArguments()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("t.png"));
    const Run r = run(QStringList{QStringLiteral("render"), kDemo, png} + options);
    QCOMPARE(r.status, status);
    QCOMPARE(QFile::exists(png), status == 0);
    QCOMPARE(r.err.isEmpty(), status == 0);
    // A refusal says what is wrong in Japanese and where the usage is told.
    if (status != 0) QVERIFY2(r.err.startsWith(u"kazami-ticket: "_qs) && r.err.endsWith(u"使い方は「kazami-ticket --help」で確かめてください。\n"_qs), qPrintable(r.err));
}

// An unknown option must be named as such whether it comes last or has a value after it, and not
// be taken for a known option that lacks its value. The range 0〜1 in the company row follows from
// the demo's two companies.
void TestTicketTool::renderRefusalsNameTheFault_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown option last") << QStringList{QStringLiteral("--bogus")} << u"不明なオプション「--bogus」です。"_qs;
    QTest::newRow("unknown option with a value") << QStringList{QStringLiteral("--bogus"), QStringLiteral("1")}
                                                 << u"不明なオプション「--bogus」です。"_qs;
    QTest::newRow("a value missing") << QStringList{QStringLiteral("--stop")} << u"--stop には値を続けてください。"_qs;
    QTest::newRow("company past the plug-in's") << QStringList{QStringLiteral("--company"), QStringLiteral("99")}
                                                << u"--company の「99」: このプラグインの社名は 0〜1 です（-1 は未選択）。"_qs;
}

void TestTicketTool::renderRefusalsNameTheFault()
{
    QFETCH(QStringList, options);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const Run r = run(QStringList{QStringLiteral("render"), kDemo, dir.filePath(QStringLiteral("t.png"))} + options);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
}

void TestTicketTool::renderTellsOfABarcodeLeftOut()
{
    QTemporaryDir dir;
    const QString plugin = dir.filePath(QStringLiteral("p.4SP"));
    // The barcode takes its data from {stop}, which the command line fills with 駅前. The itf type
    // takes digits only, so the barcode cannot be drawn although the plug-in itself is well
    // formed.
    QVERIFY(kztest::writeBytes(plugin, kztest::pluginText("width = 100\nheight = 30\n",
                                                          "[barcode]\nx = 0\ny = 0\nw = 100\nh = 30\ntype = itf\ndata = {stop}\n")));
    const QString png = dir.filePath(QStringLiteral("t.png"));
    const Run r = run({QStringLiteral("render"), plugin, png, QStringLiteral("--stop"), QStringLiteral("駅前")});
    // Leaving out a barcode is a notice and not a failure: the status stays 0, the message goes to
    // standard error, and the picture is still made at the plug-in's full 100 by 30.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, plugin + QStringLiteral(": 1 番目のバーコードを省きました: itf に使えるのは数字だけです\n"));
    QCOMPARE(QImage(png).size(), QSize(100, 30));
}

void TestTicketTool::aPictureThatCannotBeWrittenKeepsTheOldOne()
{
    // Under a file-size limit of 1 KiB the ticket's PNG cannot be written whole: the picture already
    // there stays byte for byte, no temporary is left, and the message names the file in Japanese.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("t.png"));
    const QByteArray old("an older picture");
    QVERIFY(kztest::writeBytes(png, old));
    QProcess p;
    // The modifier runs in the child between fork and exec, so the limit binds the tool and not
    // this test. SIGXFSZ must be ignored, which survives exec: by default the signal would kill
    // the process at the limit, whereas now the write fails and the tool can report it.
    p.setChildProcessModifier([] {
        const rlimit small{1024, 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    p.start(QStringLiteral(KZ_TICKET_TOOL), {QStringLiteral("render"), kDemo, png});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Since the text ends in a line break, the last section is empty and the one before it is the
    // last full line: for "a\nb\n" this gives b. Lines printed earlier are thus left out of the
    // check.
    const QString line = err.section(u'\n', -2, -2);
    QVERIFY2(line.startsWith(u"kazami-ticket: "_qs) && line.contains(png) && line.contains(u"ディスクがいっぱいです"_qs), qPrintable(err));
    QFile f(png);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // Hidden files are listed as well, so that a temporary file whose name begins with a dot would
    // be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("t.png")});
}

void TestTicketTool::helpAndErrorsInJapanese_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << u"使い方: kazami-ticket <コマンド>"_qs;
    QTest::newRow("help of a command") << QStringList{QStringLiteral("render"), QStringLiteral("--help")}
                                       << u"--company 社名の番号    -1（未選択: 最初の社名）"_qs;
    QTest::newRow("no command") << QStringList() << u"kazami-ticket: コマンドを指定してください（check、render）。"_qs;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("draw")} << u"kazami-ticket: 不明なコマンド「draw」です。"_qs;
    QTest::newRow("check without its file") << QStringList{QStringLiteral("check")}
                                            << u"kazami-ticket: check にはプラグインのファイルを1つ指定してください。"_qs;
    QTest::newRow("a bad date") << QStringList{QStringLiteral("render"), kDemo, QStringLiteral("t.png"), QStringLiteral("--date"),
                                               QStringLiteral("2026/13/01")}
                                << u"kazami-ticket: --date の「2026/13/01」は日付（yyyy/mm/dd）ではありません。"_qs;
}

// Both streams are joined, as help is a normal answer and the other rows are errors. Only the
// wording is checked here; the statuses are covered by renderArguments and
// exitStatusesOfTheProgram.
void TestTicketTool::helpAndErrorsInJapanese()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const Run r = run(args);
    QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
}

void TestTicketTool::exitStatusesOfTheProgram()
{
    QTemporaryDir dir;
    // Starts the built program and folds every outcome into one number. -1 stands for a start that
    // failed or a run over 30 seconds, -2 for a crash; no row expects either, so both fail the
    // comparison.
    auto status = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(KZ_TICKET_TOOL), args);
        if (!p.waitForFinished(30000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    QCOMPARE(status({QStringLiteral("check"), kDemo}), 0);
    QCOMPARE(status({QStringLiteral("check"), dir.filePath(QStringLiteral("none.4SP"))}), 1);
    // A folder that does not exist is status 1, a failure while working, and not status 2, which
    // is kept for a command line that is wrong in itself.
    QCOMPARE(status({QStringLiteral("render"), kDemo, dir.filePath(QStringLiteral("no/such/folder/t.png"))}), 1);
    QCOMPARE(status({}), 2);
    QCOMPARE(status({QStringLiteral("draw"), kDemo}), 2);
    QCOMPARE(status({QStringLiteral("render"), kDemo, dir.filePath(QStringLiteral("t.png"))}), 0);
    QCOMPARE(QImage(dir.filePath(QStringLiteral("t.png"))).size(), QSize(230, 112));
}

void TestTicketTool::runningOutOfMemoryIsAMessage()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit leaves");
#endif
    // From the least that starts the tool (its help) up, 1 MiB at a time: fontconfig, the platform
    // plug-in, the drawing and the PNG each run out somewhere on the way.
    const QString tool = QStringLiteral(KZ_TICKET_TOOL);
    // The search for the least limit uses --help, the lightest run, and so gives a floor at which
    // the program can at least be loaded. A result of 0 or less means that no such limit was
    // found.
    const qint64 least = kztest::leastWorkingLimit(tool, {QStringLiteral("--help")});
    QVERIFY(least > 0);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("t.png"));
    int succeeded = 0;
    int told = 0;
    // At most 40 limits are tried, from the floor up to 39 MiB above it, and the loop ends early
    // after three successes. The cast to qint64 comes before the shift so that the sums are done
    // in 64 bits.
    for (qint64 limit = least; limit < least + (qint64(40) << 20) && succeeded < 3; limit += qint64(1) << 20) {
        const kztest::LimitedRun r = kztest::runUnderAddressLimit(tool, {QStringLiteral("render"), kDemo, png}, limit);
        const QString at = QStringLiteral("%1 MiB: %2").arg(limit >> 20).arg(r.err);
        // A crash or a hang fails at once, with the limit in MiB and the tool's own message in the
        // report. Any end other than status 0 or 1 fails on the next line.
        QVERIFY2(r.finished && !r.crashed, qPrintable(at));
        QVERIFY2(r.status == 0 || r.status == 1, qPrintable(at));
        if (r.status == 0) {
            ++succeeded;
            QCOMPARE(QImage(png).size(), QSize(230, 112));
        } else {
            ++told;
            QVERIFY2(r.err.contains(QStringLiteral("メモリ")) || r.err.contains(QStringLiteral("続けられません")), qPrintable(at));
            // A failed run must leave no picture, except when a run at a lower limit has already
            // succeeded: the path is shared by the whole loop, so that earlier picture may still
            // be there.
            QVERIFY2(!QFileInfo::exists(png) || succeeded > 0, qPrintable(at));
        }
    }
    // Both counts are needed. Without a refusal the ladder would have begun above the critical
    // range, and without a success it would have ended below it; either way the loop would have
    // shown less than it claims.
    QVERIFY(told > 0);
    QVERIFY(succeeded > 0);
}

void TestTicketTool::fullStandardOutputIsAnError()
{
    // check prints to standard output: a full disk there is told, status 1, never a silent success.
    QProcess p;
    // On Linux a write to /dev/full fails as if the disk had no space left, which brings about the
    // error without filling a real disk.
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(KZ_TICKET_TOOL), {QStringLiteral("check"), kDemo});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("kazami-ticket: 標準出力に書き込めません（ディスクがいっぱいです）。")), qPrintable(err));
}

int main(int argc, char **argv)
{
    // Fonts and painting need a QGuiApplication, and the font substitutions are put in place
    // before the tests start, because some of them draw text in this process.
    QGuiApplication app(argc, argv);
    kz::installFontSubstitutions();
    return kztest::runOne<TestTicketTool>(argc, argv);
}

#include "tst_ticket.moc"
