// The ticket plug-in format, its layout and drawing, and the host that reads plug-in files.
#include "plugins.h"
#include "testrun.h"
#include "unreadable.h"

#include "platform/fonts.h"
#include "preview/pluginhost.h"
#include "preview/ticketformat.h"
#include "preview/ticketlayout.h"
#include "preview/ticketpainter.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using namespace kz::preview;
using kztest::ink;
using kztest::pluginText;

namespace {

TicketPlugin parsed(const QByteArray &text)
{
    ParseResult r = parsePlugin(text);
    if (auto *e = std::get_if<PluginError>(&r)) qWarning("%s", qPrintable(e->text()));
    return std::get<TicketPlugin>(r);
}

QImage render(const TicketPlugin &p, const TicketRequest &r)
{
    QImage image(p.info.PrevWidth, p.info.PrevHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawTicket(painter, p, r);
    return image;
}


// The rows and columns that hold ink, as one rectangle.
QRect inkBounds(const QImage &image, const QRect &area)
{
    QRect bounds;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TicketRequest stop(const QString &name, qint16 ticket, qint16 company = -1)
{
    TicketRequest r;
    r.stopName = name;
    r.ticketNo = ticket;
    r.recordNo = 3;
    r.route = 12;
    r.date = QStringLiteral("01-09-2026");
    r.time = QStringLiteral("08:05:30");
    r.company = company;
    return r;
}

QByteArray readAll(const char *path)
{
    QFile f(QString::fromUtf8(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTicketFormat : public QObject {
    Q_OBJECT
private slots:
    void propertyLines_data();
    void propertyLines();
    void everyFieldIsRead();
    void byteOrderMarkAndCrLfAreRead();
    void malformedIsRefused_data();
    void malformedIsRefused();
    void templates_data();
    void templates();
    void documentedExampleLoadsAndDraws();
    void demoPlugin();
};

void TestTicketFormat::propertyLines_data()
{
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QByteArray>("companies");
    QTest::addColumn<QStringList>("lines");
    const QByteArray size = "width = 10\nheight = 10\n";
    QTest::newRow("no barcode, no companies")
        << size + "date = 1\ntime = 0\nroute = 1\nstop = 0\nbarcode = 0\nbarcodes = 3\n" << QByteArray()
        << QStringList{u"日付の印字 ---> 可能"_qs, u"時刻の印字 ---> 不可"_qs, u"系統番号の印字 ---> 可能"_qs,
                       u"停名の印字 ---> 不可"_qs, u"バーコード印字 ---> 不可"_qs, u"社名切り替え:---> 不可"_qs};
    QTest::newRow("barcode 1, date 2, five companies")
        << size + "date = 2\ntime = 1\nroute = 0\nstop = 1\nbarcode = 1\nbarcodes = 2\nbarcode-mode = 1\n"
                  "route-max = 250\nstop-from = 3\nstop-to = 87\n"
        << QByteArray("甲\n乙\n丙\n丁\n戊\n")
        << QStringList{u"日付の印字 ---> 不可"_qs,       u"時刻の印字 ---> 可能"_qs,
                       u"系統番号の印字 ---> 不可"_qs,   u"停名の印字 ---> 可能"_qs,
                       u"バーコード印字 ---> 可能"_qs,   u"バーコード本数 ---> 2"_qs,
                       u"バーコード系統方式 ---> 連番式"_qs, u"設定可能な系統範囲 ---> 1 ～ 250"_qs,
                       u"停留所認識範囲 ---> 3 ～ 87"_qs, u"社名切り替え:---> 可能"_qs};
    QTest::newRow("barcode mode other than 1, one company")
        << size + "barcode = 1\nbarcodes = 1\nbarcode-mode = 2\nroute-max = 9\n" << QByteArray("甲\n")
        << QStringList{u"日付の印字 ---> 不可"_qs,       u"時刻の印字 ---> 不可"_qs,
                       u"系統番号の印字 ---> 不可"_qs,   u"停名の印字 ---> 不可"_qs,
                       u"バーコード印字 ---> 可能"_qs,   u"バーコード本数 ---> 1"_qs,
                       u"バーコード系統方式 ---> 系統番号＋往復フラグ"_qs, u"設定可能な系統範囲 ---> 1 ～ 9"_qs,
                       u"停留所認識範囲 ---> 0 ～ 0"_qs, u"社名切り替え:---> 可能"_qs};
    QTest::newRow("barcode 2 is no barcode") << size + "barcode = 2\nbarcodes = 4\n" << QByteArray()
                                             << QStringList{u"日付の印字 ---> 不可"_qs, u"時刻の印字 ---> 不可"_qs,
                                                            u"系統番号の印字 ---> 不可"_qs, u"停名の印字 ---> 不可"_qs,
                                                            u"バーコード印字 ---> 不可"_qs, u"社名切り替え:---> 不可"_qs};
}

void TestTicketFormat::propertyLines()
{
    QFETCH(QByteArray, ticket);
    QFETCH(QByteArray, companies);
    QFETCH(QStringList, lines);
    const TicketPlugin p = parsed(pluginText(ticket, {}, companies));
    QCOMPARE(kz::preview::propertyLines(p.info), lines);
    QCOMPARE(p.info.CorpCount, qint32(companies.count('\n')));
}

void TestTicketFormat::everyFieldIsRead()
{
    const TicketPlugin p = parsed(pluginText(
        "width = 321\nheight = 123\ndate = 1\ntime = 2\nroute = 3\nstop = 4\nbarcode = 5\nbarcodes = 6\n"
        "barcode-mode = 7\nroute-max = 8\nstop-from = 9\nstop-to = 10\nbackground = #102030",
        "# elements in order\n[box]\nx = 1\ny = 2\nw = 3\nh = 4\nfill = #FF0000\nwidth = 0\n"
        "[line]\nx1 = 5\ny1 = 6\nx2 = 7\ny2 = 8\nwidth = 3\ncolor = #00ff00\n"
        "[text]\nx = 1\ny = 1\nw = 50\nh = 10\ntext = {stop}\nfont = ＭＳ 明朝\nsize = 9\nbold = 1\nalign = right\n"
        "[number]\nx = 1\ny = 1\nw = 50\nh = 40\n"
        "[barcode]\nx = 0\ny = 0\nw = 100\nh = 20\ntype = qr\ndata = {route}\n",
        "  一番交通  \n\n# a note\n二番交通\n", "\n  一行目\n\n二行目\n\n"));
    PlgInfo want;
    want.Reserved = 1;
    want.PrevWidth = 321;
    want.PrevHeight = 123;
    want.CanDate = 1;
    want.CanTime = 2;
    want.CanRouteNo = 3;
    want.CanStopName = 4;
    want.CanBarcode = 5;
    want.BarcodeCount = 6;
    want.BarcodeMode = 7;
    want.RouteMax = 8;
    want.StopFrom = 9;
    want.StopTo = 10;
    want.CorpCount = 2;
    QVERIFY(p.info == want);
    QCOMPARE(p.background, 0x102030u);
    QCOMPARE(p.companies, (QStringList{u"一番交通"_qs, u"二番交通"_qs}));
    QCOMPARE(p.comment, u"  一行目\n\n二行目"_qs);
    QCOMPARE(p.elements.size(), size_t(5));
    const auto &box = std::get<BoxElement>(p.elements[0]);
    QCOMPARE(box.fill.value_or(0), 0xFF0000u);
    QCOMPARE(box.width, 0);
    const auto &line = std::get<LineElement>(p.elements[1]);
    QCOMPARE(line.x2, 7);
    QCOMPARE(line.colour, 0x00FF00u);
    const auto &text = std::get<TextElement>(p.elements[2]);
    QCOMPARE(text.font, u"ＭＳ 明朝"_qs);
    QCOMPARE(text.align, Align::Right);
    QVERIFY(text.bold);
    QCOMPARE(text.size, 9);
    const auto &number = std::get<NumberElement>(p.elements[3]);
    QCOMPARE(number.text, (Template{TemplatePiece{TemplatePiece::Ticket, {}, 0}}));
    QCOMPARE(number.align, Align::Center);
    QCOMPARE(std::get<BarcodeElement>(p.elements[4]).symbology, Symbology::Qr);
}

void TestTicketFormat::byteOrderMarkAndCrLfAreRead()
{
    // As an editor on another system may save it.
    const QByteArray unix = kztest::stopAndNumber() + "[comment]\n一行目\n二行目\n";
    QByteArray windows = "\xEF\xBB\xBF" + unix;
    windows.replace("\n", "\r\n");
    const TicketPlugin a = parsed(unix), b = parsed(windows);
    QVERIFY(a.info == b.info);
    QCOMPARE(b.companies, a.companies);
    QCOMPARE(b.comment, u"一行目\n二行目"_qs);
    QCOMPARE(render(b, stop(u"駅"_qs, 3)), render(a, stop(u"駅"_qs, 3)));
}

void TestTicketFormat::malformedIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("field");

    const QByteArray good = kztest::stopAndNumber();
    QVERIFY(std::holds_alternative<TicketPlugin>(parsePlugin(good)));
    const QByteArray size = "width = 10\nheight = 10\n";

    QTest::newRow("empty") << QByteArray() << 1 << QString();
    QTest::newRow("truncated before the ticket's height") << good.left(good.indexOf("height")) << 2 << u"height"_qs;
    QTest::newRow("truncated inside a character") << good.left(good.indexOf("一番") + 1) << 0 << QString();
    QTest::newRow("truncated inside an element") << good.left(good.indexOf("\nh = 20") + 1) << 11 << u"h"_qs;
    QTest::newRow("no format line") << QByteArray("[ticket]\nwidth = 1\nheight = 1\n") << 1 << QString();
    QTest::newRow("another format") << QByteArray("format = other 1\n") << 1 << u"format"_qs;
    QTest::newRow("a later version") << QByteArray("format = kazami-ticket 2\n") << 1 << u"format"_qs;
    QTest::newRow("no ticket section") << QByteArray("format = kazami-ticket 1\n[companies]\nA\n") << 0 << u"ticket"_qs;
    QTest::newRow("width not a number") << pluginText("width = abc\nheight = 10") << 3 << u"width"_qs;
    QTest::newRow("width with a unit") << pluginText("width = 10px\nheight = 10") << 3 << u"width"_qs;
    QTest::newRow("width 0") << pluginText("width = 0\nheight = 10") << 3 << u"width"_qs;
    QTest::newRow("height 2001") << pluginText("width = 10\nheight = 2001") << 4 << u"height"_qs;
    QTest::newRow("width beyond 32 bits") << pluginText("width = 99999999999\nheight = 1") << 3 << u"width"_qs;
    QTest::newRow("negative flag") << pluginText(size + "date = -1") << 5 << u"date"_qs;
    QTest::newRow("flag beyond 32 bits") << pluginText(size + "route-max = 2147483648") << 5 << u"route-max"_qs;
    QTest::newRow("ticket twice") << pluginText(size, "[ticket]\nwidth = 1\nheight = 1\n") << 6 << u"ticket"_qs;
    QTest::newRow("key twice") << pluginText(size + "width = 11") << 5 << u"width"_qs;
    QTest::newRow("unknown key") << pluginText(size + "colour = #000000") << 5 << u"colour"_qs;
    QTest::newRow("unknown element") << pluginText(size, "[circle]\nx = 1\n") << 6 << u"circle"_qs;
    QTest::newRow("malformed section") << pluginText(size, "[Text]\n") << 6 << QString();
    QTest::newRow("no equals sign") << pluginText(size + "width 10") << 5 << QString();
    QTest::newRow("field before any section") << QByteArray("format = kazami-ticket 1\nwidth = 1\n") << 2 << u"width"_qs;
    QTest::newRow("text without its text") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\n") << 6 << u"text"_qs;
    QTest::newRow("text size huge") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\ntext = a\nsize = 5000\n")
                                    << 12 << u"size"_qs;
    QTest::newRow("element off the limits") << pluginText(size, "[box]\nx = 2001\ny = 0\nw = 5\nh = 5\n") << 7 << u"x"_qs;
    QTest::newRow("bad colour") << pluginText(size, "[box]\nx = 0\ny = 0\nw = 5\nh = 5\ncolor = red\n") << 11
                                << u"color"_qs;
    QTest::newRow("bad alignment") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\ntext = a\nalign = middle\n")
                                   << 12 << u"align"_qs;
    QTest::newRow("unknown placeholder") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\ntext = {name}\n")
                                         << 11 << u"text"_qs;
    QTest::newRow("unclosed placeholder") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\ntext = {stop\n")
                                          << 11 << u"text"_qs;
    QTest::newRow("digits out of range")
        << pluginText(size, "[barcode]\nx = 0\ny = 0\nw = 5\nh = 5\ntype = code128\ndata = {route:11}\n") << 12
        << u"data"_qs;
    QTest::newRow("unknown barcode type")
        << pluginText(size, "[barcode]\nx = 0\ny = 0\nw = 5\nh = 5\ntype = maxicode\ndata = 1\n") << 11 << u"type"_qs;
    QTest::newRow("too many companies") << pluginText(size, {}, QByteArray("社\n").repeated(65)) << 71 << u"companies"_qs;
    QTest::newRow("too many elements") << pluginText(size, QByteArray("[line]\nx1 = 0\ny1 = 0\nx2 = 1\ny2 = 1\n").repeated(257))
                                       << 6 + 256 * 5 << u"line"_qs;
    QTest::newRow("over 1 MiB") << pluginText(size, "#" + QByteArray(1024 * 1024, 'x') + "\n") << 0 << QString();
    QTest::newRow("a long line") << pluginText(size + "#" + QByteArray(5000, 'x')) << 5 << QString();
    QTest::newRow("NUL byte") << pluginText(size + QByteArray("stop = 1\0x", 10)) << 0 << QString();
    QTest::newRow("control character") << pluginText(size + "stop = 1\x01") << 5 << QString();
    QTest::newRow("not UTF-8") << pluginText(size + "# \x83\x65\x83\x58\x83\x67") << 0 << QString();
    QTest::newRow("a native library") << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + QByteArray(4000, '\x90')
                                      << 0 << QString();
    QByteArray junk(4096, Qt::Uninitialized);
    QRandomGenerator rng(1234);
    for (char &c : junk) c = char(rng.bounded(256));
    QTest::newRow("random bytes") << junk << 0 << QString();
}

void TestTicketFormat::malformedIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, field);
    const ParseResult r = parsePlugin(bytes);
    QVERIFY(std::holds_alternative<PluginError>(r));
    const PluginError &e = std::get<PluginError>(r);
    QCOMPARE(e.line, line);
    QCOMPARE(e.field, field);
    QVERIFY(!e.message.isEmpty());

    // The host says "not a plug-in" for the same file and leaves the record as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bad.4SP"_qs);
    QVERIFY(kztest::writeBytes(path, bytes));
    PluginHost host;
    PlgInfo info;
    info.PrevWidth = 77;
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 0);
    QCOMPARE(info.PrevWidth, 77);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TicketRequest request = stop(u"駅"_qs, 1);
    request.plugin = path;
    QCOMPARE(host.KZ4_DrawSeiriken(painter, request), 0);
    QCOMPARE(ink(image, image.rect()), 0); // the preview stays blank
}

void TestTicketFormat::templates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    QTest::addColumn<qint16>("company");
    QTest::addColumn<QString>("shown");
    const QString us = u"01-09-2026"_qs, fixed = u"2026/12/19"_qs;
    QTest::newRow("stop and literal") << u"{stop}から"_qs << us << qint16(-1) << u"中町から"_qs;
    QTest::newRow("default date from month-day-year") << u"{date}"_qs << us << qint16(-1) << u"2026/01/09"_qs;
    QTest::newRow("default date from a fixed date") << u"{date}"_qs << fixed << qint16(-1) << u"2026/12/19"_qs;
    QTest::newRow("named date format") << u"{date:yyyy年M月d日(ddd)}"_qs << us << qint16(-1) << u"2026年1月9日(金)"_qs;
    QTest::newRow("short year") << u"{date:yy.MM.dd}"_qs << fixed << qint16(-1) << u"26.12.19"_qs;
    QTest::newRow("a date that does not parse") << u"{date:yyyy}"_qs << u"someday"_qs << qint16(-1) << u"someday"_qs;
    QTest::newRow("time") << u"{time} {time:H時m分s秒}"_qs << us << qint16(-1) << u"08:05 8時5分30秒"_qs;
    QTest::newRow("numbers") << u"{route}/{route:4}/{ticket:3}/{record}"_qs << us << qint16(-1) << u"12/0012/007/3"_qs;
    QTest::newRow("braces") << u"{{stop}} }}"_qs << us << qint16(-1) << u"{stop} }"_qs;
    QTest::newRow("no company chosen") << u"{company}"_qs << us << qint16(-1) << u"一番交通"_qs;
    QTest::newRow("second company") << u"{company}"_qs << us << qint16(1) << u"二番交通"_qs;
    QTest::newRow("company beyond the list") << u"{company}"_qs << us << qint16(9) << u"一番交通"_qs;
}

void TestTicketFormat::templates()
{
    QFETCH(QString, text);
    QFETCH(QString, date);
    QFETCH(qint16, company);
    QFETCH(QString, shown);
    QString why;
    const std::optional<Template> t = parseTemplate(text, &why);
    QVERIFY2(t, qPrintable(why));
    TicketRequest r = stop(u"中町"_qs, 7, company);
    r.date = date;
    QCOMPARE(expand(*t, r, {u"一番交通"_qs, u"二番交通"_qs}), shown);
    QCOMPARE(expand(*t, r, {}), shown.contains(u"交通") ? QString() : shown);
}

void TestTicketFormat::documentedExampleLoadsAndDraws()
{
    // The example of the authors' page, as someone would copy it.
    const QString page = QString::fromUtf8(readAll(KZ_PLUGIN_DOC));
    const qsizetype start = page.indexOf(u"```ini\n");
    QVERIFY(start >= 0);
    const qsizetype end = page.indexOf(u"```", start + 7);
    const QByteArray example = page.mid(start + 7, end - start - 7).toUtf8();
    const TicketPlugin p = parsed(example);
    QVERIFY(p.info.PrevWidth > 0 && p.info.PrevHeight > 0);
    QVERIFY(!p.companies.isEmpty());
    const TicketLayout layout = layoutTicket(p, stop(u"中町"_qs, 7));
    for (const LaidItem &item : layout.items)
        if (const auto *bars = std::get_if<LaidBars>(&item)) QVERIFY2(bars->error.isEmpty(), qPrintable(bars->error));
    const QImage image = render(p, stop(u"中町"_qs, 7));
    QVERIFY(ink(image, image.rect()) > 200);
}

void TestTicketFormat::demoPlugin()
{
    const TicketPlugin p = parsed(readAll(KZ_DEMO_PLUGIN));
    QCOMPARE(p.companies.size(), 2);
    QCOMPARE(p.info.CanBarcode, 1);
    int barcodes = 0, numbers = 0;
    const TicketLayout layout = layoutTicket(p, stop(u"風見駅前"_qs, 12));
    for (const LaidItem &item : layout.items) {
        if (const auto *bars = std::get_if<LaidBars>(&item)) {
            ++barcodes;
            QVERIFY2(bars->error.isEmpty(), qPrintable(bars->error));
            QVERIFY(!bars->modules.isEmpty());
        }
        if (const auto *t = std::get_if<LaidText>(&item); t && t->fit) {
            ++numbers;
            QCOMPARE(t->text, u"12"_qs);
        }
    }
    QCOMPARE(barcodes, p.info.BarcodeCount);
    QCOMPARE(numbers, 1);
}

class TestTicketDrawing : public QObject {
    Q_OBJECT
private slots:
    void stopNameAndNumberWhereThePluginPutThem();
    void noCompanyChosenDrawsTheFirst();
    void barcodes_data();
    void barcodes();
    void elementsDrawnInOrderAndClipped();
};

void TestTicketDrawing::stopNameAndNumberWhereThePluginPutThem()
{
    const TicketPlugin p = parsed(kztest::stopAndNumber());
    const QRect name(10, 10, 120, 20), number(140, 10, 50, 60);
    const QImage image = render(p, stop(u"中央駅前"_qs, 7));
    QVERIFY(ink(image, name) > 40);
    QVERIFY(ink(image, number) > 200);
    QCOMPARE(ink(image, image.rect()), ink(image, name) + ink(image, number));
    // The large number fills its box's height.
    const QRect figures = inkBounds(image, number);
    QVERIFY2(figures.top() <= number.top() + 1 && figures.bottom() >= number.bottom() - 1,
             qPrintable(QStringLiteral("%1..%2").arg(figures.top()).arg(figures.bottom())));

    // Another stop changes only the name; another number only the number.
    const QImage otherNumber = render(p, stop(u"中央駅前"_qs, 18));
    QCOMPARE(otherNumber.copy(name), image.copy(name));
    QVERIFY(otherNumber.copy(number) != image.copy(number));
    const QImage otherStop = render(p, stop(u"市役所"_qs, 7));
    QCOMPARE(otherStop.copy(number), image.copy(number));
    QVERIFY(otherStop.copy(name) != image.copy(name));
}

void TestTicketDrawing::noCompanyChosenDrawsTheFirst()
{
    const TicketPlugin p = parsed(pluginText("width = 120\nheight = 20\n",
                                             "[text]\nx = 0\ny = 0\nw = 120\nh = 20\ntext = {company}\n",
                                             "一番交通\n二番交通\n"));
    const QImage none = render(p, stop(u"駅"_qs, 1, -1));
    QVERIFY(ink(none, none.rect()) > 20);
    QCOMPARE(none, render(p, stop(u"駅"_qs, 1, 0)));
    QVERIFY(none != render(p, stop(u"駅"_qs, 1, 1)));
}

void TestTicketDrawing::barcodes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("encoded");
    QTest::newRow("code128") << u"code128"_qs << u"{route:5}{ticket:3}"_qs << true;
    QTest::newRow("code39") << u"code39"_qs << u"R{route}"_qs << true;
    QTest::newRow("nw7") << u"nw7"_qs << u"A{route}{ticket}A"_qs << true;
    QTest::newRow("itf") << u"itf"_qs << u"{route:4}{ticket:4}"_qs << true;
    QTest::newRow("ean13") << u"ean13"_qs << u"49{route:5}{ticket:5}"_qs << true;
    QTest::newRow("ean8") << u"ean8"_qs << u"{ticket:7}"_qs << true;
    QTest::newRow("qr") << u"qr"_qs << u"{stop} {date}"_qs << true;
    QTest::newRow("datamatrix") << u"datamatrix"_qs << u"{route}-{ticket}"_qs << true;
    QTest::newRow("pdf417") << u"pdf417"_qs << u"{route}-{ticket}"_qs << true;
    QTest::newRow("letters in itf") << u"itf"_qs << u"{stop}"_qs << false;
    QTest::newRow("nw7 without start and stop") << u"nw7"_qs << u"{stop}"_qs << false;
    QTest::newRow("ean13 too long") << u"ean13"_qs << u"{route:10}{ticket:10}"_qs << false;
    QTest::newRow("empty data") << u"code128"_qs << u"{company}"_qs << false;
}

void TestTicketDrawing::barcodes()
{
    QFETCH(QString, type);
    QFETCH(QString, data);
    QFETCH(bool, encoded);
    const QRect box(10, 5, 180, 50);
    const TicketPlugin p = parsed(pluginText(
        "width = 200\nheight = 60\n",
        QStringLiteral("[barcode]\nx = 10\ny = 5\nw = 180\nh = 50\ntype = %1\ndata = %2\n").arg(type, data).toUtf8()));
    const TicketLayout layout = layoutTicket(p, stop(u"中町"_qs, 7));
    const auto &bars = std::get<LaidBars>(layout.items.at(0));
    QCOMPARE(bars.error.isEmpty(), encoded);
    QCOMPARE(bars.modules.isEmpty(), !encoded);
    for (const QRectF &m : bars.modules) QVERIFY(QRectF(box).adjusted(-0.01, -0.01, 0.01, 0.01).contains(m));
    const QImage image = render(p, stop(u"中町"_qs, 7));
    QCOMPARE(ink(image, image.rect()), ink(image, box));
    QCOMPARE(ink(image, box) > 100, encoded);
    if (encoded && type != u"pdf417") {
        // Whole pixels per module: every bar's edges fall on pixel edges.
        for (const QRectF &m : bars.modules) {
            QVERIFY2(std::abs(m.left() - std::round(m.left())) < 1e-6, qPrintable(QString::number(m.left())));
            QVERIFY2(std::abs(m.width() - std::round(m.width())) < 1e-6, qPrintable(QString::number(m.width())));
        }
    }
}

void TestTicketDrawing::elementsDrawnInOrderAndClipped()
{
    // A filled red box under a black box outline, a text cut at its box, a line past the ticket.
    const TicketPlugin p = parsed(pluginText(
        "width = 60\nheight = 40\nbackground = #FFFFFF\n",
        "[box]\nx = 0\ny = 0\nw = 60\nh = 40\nwidth = 0\nfill = #FF0000\n"
        "[box]\nx = 10\ny = 10\nw = 20\nh = 20\nwidth = 2\ncolor = #000000\nfill = none\n"
        "[text]\nx = 40\ny = 0\nw = 10\nh = 40\ntext = ＷＷＷＷ\nsize = 30\n"
        "[line]\nx1 = 0\ny1 = 39\nx2 = 2000\ny2 = 39\ncolor = #0000FF\n"));
    const QImage image = render(p, stop(u"駅"_qs, 1));
    QCOMPARE(image.size(), QSize(60, 40));
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(11, 20)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(12, 20)), QColor(Qt::red)); // the outline is 2 pixels inside the box
    QCOMPARE(QColor(image.pixel(59, 39)), QColor(Qt::blue));
    for (int y = 0; y < 39; ++y)
        for (int x : {38, 39, 50, 51}) QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::red));
    QVERIFY(ink(image, QRect(40, 0, 10, 39)) > 0);
}

class TestPluginHost : public QObject {
    Q_OBJECT
private slots:
    void readOncePerChange();
    void describesAValidPlugin();
    void notAPluginFile_data();
    void notAPluginFile();
};

void TestPluginHost::readOncePerChange()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.4SP"_qs);
    QVERIFY(kztest::writeBytes(path, kztest::stopAndNumber()));
    PluginHost host;
    QImage image(200, 80, QImage::Format_RGB32);
    QPainter painter(&image);
    TicketRequest r = stop(u"駅"_qs, 1);
    r.plugin = path;
    PlgInfo info;
    for (int i = 0; i < 20; ++i) QCOMPARE(host.KZ4_DrawSeiriken(painter, r), 1);
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 1);
    QCOMPARE(host.reads(), 1);

    // A changed file is read again: here it has become invalid, then valid with another size.
    QVERIFY(kztest::writeBytes(path, "not a plug-in"));
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    QCOMPARE(host.KZ4_DrawSeiriken(painter, r), 0);
    QCOMPARE(host.KZ4_DrawSeiriken(painter, r), 0);
    QCOMPARE(host.reads(), 2);
    QVERIFY(kztest::writeBytes(path, pluginText("width = 33\nheight = 44")));
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 1);
    QCOMPARE(info.PrevWidth, 33);
    QCOMPARE(host.reads(), 3);
    QVERIFY(QFile::remove(path));
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 0);
}

void TestPluginHost::describesAValidPlugin()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.4SP"_qs);
    QVERIFY(kztest::writeBytes(path, pluginText("width = 40\nheight = 30\ndate = 1", {}, "甲社\n乙社\n", "注意\n二行目")));
    PluginHost host;
    PlgInfo info;
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 1);
    QCOMPARE(info.PrevWidth, 40);
    QCOMPARE(info.PrevHeight, 30);
    QCOMPARE(info.CorpCount, 2);
    QString comment = u"old"_qs;
    host.KZ4_SetPlgComment(path, comment);
    QCOMPARE(comment, u"注意\n二行目"_qs);
    QStringList list{u"before"_qs};
    host.KZ4_SetCorpAddList(path, list);
    QCOMPARE(list, (QStringList{u"before"_qs, u"甲社"_qs, u"乙社"_qs}));
}

void TestPluginHost::notAPluginFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty path") << u"empty path"_qs << u"no plug-in"_qs;
    QTest::newRow("missing") << u"missing"_qs << u"no such file"_qs;
    QTest::newRow("folder") << u"folder"_qs << u"not a regular file"_qs;
    QTest::newRow("pipe") << u"pipe"_qs << u"not a regular file"_qs;
    QTest::newRow("huge") << u"huge"_qs << u"larger than 1 MiB"_qs;
    QTest::newRow("unreadable") << u"unreadable"_qs << u"cannot be read: "_qs;
}

void TestPluginHost::notAPluginFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(u"p.4SP"_qs);
    if (kind == u"empty path") path.clear();
    if (kind == u"folder") QVERIFY(QDir().mkdir(path));
    if (kind == u"pipe") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == u"huge") {
        // Valid text, but past the limit: refused before it is read.
        QVERIFY(kztest::writeBytes(path, pluginText("width = 1\nheight = 1", QByteArray(2 * 1024 * 1024, '\n'))));
    }
    std::optional<kztest::NotRoot> user;
    if (kind == u"unreadable") {
        QVERIFY(kztest::writeBytes(path, kztest::stopAndNumber()));
        QVERIFY(kztest::makeUnreadable(path));
        // Root reads every file: the host reads as the user nobody.
        user.emplace();
        QVERIFY(user->ok());
    }
    PluginHost host;
    PlgInfo info;
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 0);
    QVERIFY(info == PlgInfo{});
    QStringList list;
    host.KZ4_SetCorpAddList(path, list);
    QVERIFY(list.isEmpty());
    PluginError error;
    QVERIFY(!host.plugin(path, &error));
    QFETCH(QString, message);
    QVERIFY2(error.message.startsWith(message), qPrintable(error.message));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    kz::installFontSubstitutions();
    int failures = 0;
    failures += kztest::runOne<TestTicketFormat>(argc, argv);
    failures += kztest::runOne<TestTicketDrawing>(argc, argv);
    failures += kztest::runOne<TestPluginHost>(argc, argv);
    return failures;
}

#include "tst_preview.moc"
