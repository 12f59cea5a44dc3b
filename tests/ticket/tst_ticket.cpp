// kazami-ticket: the plug-in check and the ticket drawing, in process and as the built program.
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

namespace {

struct Run {
    int status = -1;
    QString out, err;
};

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

const QString kDemo = QStringLiteral(KZ_DEMO_PLUGIN);

} // namespace

class TestTicketTool : public QObject {
    Q_OBJECT
private slots:
    void checkPrintsThePropertyLines();
    void checkNamesTheFirstError_data();
    void checkNamesTheFirstError();
    void checkRefusesWhatIsNoPluginFile_data();
    void checkRefusesWhatIsNoPluginFile();
    void renderDrawsWhatTheConsoleShows();
    void renderArguments_data();
    void renderArguments();
    void renderTellsOfABarcodeLeftOut();
    void exitStatusesOfTheProgram();
};

void TestTicketTool::checkPrintsThePropertyLines()
{
    const Run r = run({QStringLiteral("check"), kDemo});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    kz::preview::PluginHost host;
    kz::preview::PlgInfo info;
    QCOMPARE(host.KZ4_GetPlgInfo(kDemo, info), 1);
    QCOMPARE(r.out, kz::preview::propertyLines(info).join(u'\n') + u'\n');
    QCOMPARE(r.out.count(u'\n'), 10);
}

void TestTicketTool::checkNamesTheFirstError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("size") << kztest::pluginText("width = 220\nheight = 0\n")
                          << QStringLiteral(": line 4, field height: 0 is outside 1 to 2000\n");
    QTest::newRow("first of two") << kztest::pluginText("width = x\nheight = 0\n")
                                  << QStringLiteral(": line 3, field width: \"x\" is not a whole number\n");
    QTest::newRow("element") << kztest::pluginText("width = 9\nheight = 9\n", "[star]\n")
                             << QStringLiteral(": line 6, field star: unknown section or element [star]\n");
    QTest::newRow("binary") << QByteArray("\x7F" "ELF\0\0", 6) << QStringLiteral(": binary data, not a text\n");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral(": line 1: the first line must be \"format = kazami-ticket 1\"\n");
    QTest::newRow("cut inside a character") << kztest::pluginText("width = 9\nheight = 9\n", {}, "一番交通").chopped(3)
                                            << QStringLiteral(": not UTF-8 text\n");
    QTest::newRow("code page 932") << kztest::pluginText("width = 9\nheight = 9\n", {}, "\x88\xea\x94\xd4\n")
                                   << QStringLiteral(": not UTF-8 text\n");
    QTest::newRow("over 1 MiB") << kztest::pluginText("width = 9\nheight = 9\n", "#" + QByteArray(1024 * 1024, 'x') + "\n")
                                << QStringLiteral(": larger than 1 MiB\n");
    QTest::newRow("unknown field") << kztest::pluginText("width = 9\nheight = 9\ncolour = #000000\n")
                                   << QStringLiteral(": line 5, field colour: unknown field in [ticket]\n");
}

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

void TestTicketTool::checkRefusesWhatIsNoPluginFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral(": no such file\n");
    QTest::newRow("a folder") << QStringLiteral("a folder") << QStringLiteral(": not a regular file\n");
    QTest::newRow("unreadable") << QStringLiteral("unreadable") << QStringLiteral(": cannot be read: Permission denied\n");
}

void TestTicketTool::checkRefusesWhatIsNoPluginFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.4SP"));
    if (kind == QStringLiteral("a folder")) QVERIFY(QDir().mkdir(path));
    std::optional<kztest::NotRoot> user;
    if (kind == QStringLiteral("unreadable")) {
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
    QImage console(230, 112, QImage::Format_RGB32);
    console.fill(Qt::white);
    {
        QPainter painter(&console);
        QCOMPARE(host.KZ4_DrawSeiriken(painter, request), 1);
    }
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), console);

    // Another company changes the picture.
    QStringList other = args;
    other[other.indexOf(QStringLiteral("--company")) + 1] = QStringLiteral("-1");
    QCOMPARE(run(other).status, 0);
    QVERIFY(QImage(png).convertToFormat(QImage::Format_RGB32) != console);
}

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
}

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
}

void TestTicketTool::renderTellsOfABarcodeLeftOut()
{
    QTemporaryDir dir;
    const QString plugin = dir.filePath(QStringLiteral("p.4SP"));
    QVERIFY(kztest::writeBytes(plugin, kztest::pluginText("width = 100\nheight = 30\n",
                                                          "[barcode]\nx = 0\ny = 0\nw = 100\nh = 30\ntype = itf\ndata = {stop}\n")));
    const QString png = dir.filePath(QStringLiteral("t.png"));
    const Run r = run({QStringLiteral("render"), plugin, png, QStringLiteral("--stop"), QStringLiteral("駅前")});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.startsWith(plugin + QStringLiteral(": barcode 1 is left out: ")), qPrintable(r.err));
    QCOMPARE(QImage(png).size(), QSize(100, 30));
}

void TestTicketTool::exitStatusesOfTheProgram()
{
    QTemporaryDir dir;
    auto status = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(KZ_TICKET_TOOL), args);
        if (!p.waitForFinished(30000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    QCOMPARE(status({QStringLiteral("check"), kDemo}), 0);
    QCOMPARE(status({QStringLiteral("check"), dir.filePath(QStringLiteral("none.4SP"))}), 1);
    QCOMPARE(status({QStringLiteral("render"), kDemo, dir.filePath(QStringLiteral("no/such/folder/t.png"))}), 1);
    QCOMPARE(status({}), 2);
    QCOMPARE(status({QStringLiteral("draw"), kDemo}), 2);
    QCOMPARE(status({QStringLiteral("render"), kDemo, dir.filePath(QStringLiteral("t.png"))}), 0);
    QCOMPARE(QImage(dir.filePath(QStringLiteral("t.png"))).size(), QSize(230, 112));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    kz::installFontSubstitutions();
    return kztest::runOne<TestTicketTool>(argc, argv);
}

#include "tst_ticket.moc"
