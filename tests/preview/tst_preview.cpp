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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

#include <sys/stat.h>

using namespace kz::preview;
using kztest::ink;
using kztest::pluginText;

namespace {

// Unwraps a plug-in that the caller expects to be good. On an error the parser's own text goes to
// the log first, because std::get then throws on the wrong alternative and would not say which
// line or field was at fault.
TicketPlugin parsed(const QByteArray &text)
{
    ParseResult r = parsePlugin(text);
    if (auto *e = std::get_if<PluginError>(&r)) qWarning("%s", qPrintable(e->text()));
    return std::get<TicketPlugin>(r);
}

// Draws one request on a canvas of exactly the size the plug-in declares. The canvas starts white,
// so a ticket that draws nothing stays white, and two renders of equal requests can be compared as
// whole images.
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
    // Starts as a null rectangle, and uniting a null rectangle with another gives the other, so
    // the first inked pixel sets the bounds. An area without ink returns the null rectangle, which
    // callers can test with isEmpty.
    QRect bounds;
    // Clipping to the image keeps pixel() within its valid range. If the area lies wholly outside,
    // the intersection is empty and neither loop runs.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The request shared by these tests. Expected strings elsewhere are these values filled in: record
// 3, route 12, 9 January 2026 written month-day-year, and 08:05:30. Changing one of them here
// changes what the template, barcode and drawing rows must expect. A company of -1 means that none
// was chosen.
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

// A file that cannot be opened gives empty bytes. The callers then fail at a parse or a
// comparison, not here.
QByteArray readAll(const char *path)
{
    QFile f(QString::fromUtf8(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Checks the text format without a window: which bytes parse and into which fields, where a fault
// is reported, how templates expand, and whether the authors' page agrees with the constants the
// reader uses. Data rows build their plug-in with pluginText, so expected line numbers depend on
// its fixed order of sections.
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
    void twelveHourClock_data();
    void twelveHourClock();
    void limitsCountCharacters_data();
    void limitsCountCharacters();
    void documentedLimitsAreTheEnforcedOnes();
    void commentEndsOnlyAtAKnownSection();
    void documentedExampleLoadsAndDraws();
    void demoPlugin();
};

// The rows pin how raw numbers become readable lines. A flag counts as possible only when it is
// exactly 1, so date = 2 reads as not possible. The barcode detail lines appear only when barcode
// is 1.
void TestTicketFormat::propertyLines_data()
{
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QByteArray>("companies");
    QTest::addColumn<QStringList>("lines");
    // Width and height are the two fields a ticket section must have. The other fields may be left
    // out, and the last two rows rely on those reading as 0.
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
    // Here date, time, route, stop and the stop range are missing from the text: the flags show as
    // not possible and the range as 0 to 0. One company is already enough for the company switch
    // to show as possible.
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
    // Each company name in the data ends with a newline, so counting newlines counts companies:
    // five names give 5 and the empty list gives 0.
    QCOMPARE(p.info.CorpCount, qint32(companies.count('\n')));
}

// Gives each numeric field its own value, so two fields swapped in the reader cannot cancel out.
// The whole record is compared at once, which also catches a field that was written by mistake.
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
    // No key in the ticket text sets this field, yet a parsed plug-in must carry 1 in it.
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
    // Names are trimmed at both ends, and the blank line and the line starting with # are skipped,
    // so only two names remain.
    QCOMPARE(p.companies, (QStringList{u"一番交通"_qs, u"二番交通"_qs}));
    // In the comment the blank first line and the trailing blank lines go, while the indent of the
    // first text line and the blank line in the middle stay.
    QCOMPARE(p.comment, u"  一行目\n\n二行目"_qs);
    QCOMPARE(p.elements.size(), size_t(5));
    const auto &box = std::get<BoxElement>(p.elements[0]);
    // The fill is optional. Using 0 for a missing one makes the comparison fail with both values
    // shown.
    QCOMPARE(box.fill.value_or(0), 0xFF0000u);
    QCOMPARE(box.width, 0);
    const auto &line = std::get<LineElement>(p.elements[1]);
    QCOMPARE(line.x2, 7);
    // The text has this colour in small letters, so hexadecimal digits are accepted in either
    // case.
    QCOMPARE(line.colour, 0x00FF00u);
    const auto &text = std::get<TextElement>(p.elements[2]);
    QCOMPARE(text.font, u"ＭＳ 明朝"_qs);
    QCOMPARE(text.align, Align::Right);
    QVERIFY(text.bold);
    QCOMPARE(text.size, 9);
    const auto &number = std::get<NumberElement>(p.elements[3]);
    // This number element names neither a text nor an alignment: it falls back to the ticket
    // number without padding, centred in its box.
    QCOMPARE(number.text, (Template{TemplatePiece{TemplatePiece::Ticket, {}, 0}}));
    QCOMPARE(number.align, Align::Center);
    QCOMPARE(std::get<BarcodeElement>(p.elements[4]).symbology, Symbology::Qr);
}

void TestTicketFormat::byteOrderMarkAndCrLfAreRead()
{
    // As an editor on another system may save it.
    const QByteArray unix = kztest::stopAndNumber() + "[comment]\n一行目\n二行目\n";
    // The mark is put in front before the line ends are changed, so the same content differs only
    // in its encoding details. Both copies must then give equal records, companies and pictures.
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
    // The truncation rows cut this text short. Proving first that the whole of it parses means
    // that they fail because of the cut.
    QVERIFY(std::holds_alternative<TicketPlugin>(parsePlugin(good)));
    const QByteArray size = "width = 10\nheight = 10\n";

    QTest::newRow("empty") << QByteArray() << 1 << QString();
    QTest::newRow("truncated before the ticket's height") << good.left(good.indexOf("height")) << 2 << u"height"_qs;
    // Encoding faults name the line they are on.
    QTest::newRow("truncated inside a character") << good.left(good.indexOf("一番") + 1)
                                                  << int(good.left(good.indexOf("一番")).count('\n') + 1) << QString();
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
    // This is one more than the largest signed 32-bit number, 2147483647, so it must be refused
    // and not wrap to a negative value.
    QTest::newRow("flag beyond 32 bits") << pluginText(size + "route-max = 2147483648") << 5 << u"route-max"_qs;
    QTest::newRow("ticket twice") << pluginText(size, "[ticket]\nwidth = 1\nheight = 1\n") << 6 << u"ticket"_qs;
    QTest::newRow("key twice") << pluginText(size + "width = 11") << 5 << u"width"_qs;
    QTest::newRow("unknown key") << pluginText(size + "colour = #000000") << 5 << u"colour"_qs;
    QTest::newRow("unknown element") << pluginText(size, "[circle]\nx = 1\n") << 6 << u"circle"_qs;
    QTest::newRow("malformed section") << pluginText(size, "[Text]\n") << 6 << QString();
    QTest::newRow("section with a digit") << pluginText(size, "[text1]\n") << 6 << QString();
    QTest::newRow("section without a name") << pluginText(size, "[]\n") << 6 << QString();
    QTest::newRow("section not closed") << pluginText(size, "[text\n") << 6 << QString();
    QTest::newRow("key in capitals") << pluginText(size + "Width = 10") << 5 << u"Width"_qs;
    QTest::newRow("key starting with a digit") << pluginText(size + "1x = 10") << 5 << u"1x"_qs;
    QTest::newRow("key with an underscore") << pluginText(size + "route_max = 1") << 5 << u"route_max"_qs;
    QTest::newRow("no equals sign") << pluginText(size + "width 10") << 5 << QString();
    QTest::newRow("field before any section") << QByteArray("format = kazami-ticket 1\nwidth = 1\n") << 2 << u"width"_qs;
    QTest::newRow("text without its text") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\n") << 6 << u"text"_qs;
    QTest::newRow("text size huge") << pluginText(size, "[text]\nx = 0\ny = 0\nw = 5\nh = 5\ntext = a\nsize = 5000\n")
                                    << 12 << u"size"_qs;
    // One past the limit of 2000. A width or height of exactly 2000 is accepted, as the large
    // boxes further down show.
    QTest::newRow("element off the limits") << pluginText(size, "[box]\nx = 2001\ny = 0\nw = 5\nh = 5\n") << 7 << u"x"_qs;
    QTest::newRow("bad colour") << pluginText(size, "[box]\nx = 0\ny = 0\nw = 5\nh = 5\ncolor = red\n") << 11
                                << u"color"_qs;
    // A colour is a # and exactly six hexadecimal digits. This row and the next have one digit too
    // few and one too many.
    QTest::newRow("colour of five digits") << pluginText(size, "[box]\nx = 0\ny = 0\nw = 5\nh = 5\ncolor = #12345\n") << 11
                                           << u"color"_qs;
    QTest::newRow("colour of seven digits") << pluginText(size, "[box]\nx = 0\ny = 0\nw = 5\nh = 5\ncolor = #1234567\n") << 11
                                            << u"color"_qs;
    QTest::newRow("colour not hexadecimal") << pluginText(size, "[box]\nx = 0\ny = 0\nw = 5\nh = 5\ncolor = #12345G\n") << 11
                                            << u"color"_qs;
    // Seven characters, the same length as a valid colour, so a check of the length alone would
    // let it through.
    QTest::newRow("colour without its sign") << pluginText(size, "[box]\nx = 0\ny = 0\nw = 5\nh = 5\ncolor = 1234567\n") << 11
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
    QTest::newRow("too many elements") << pluginText(size, QByteArray("[line]\nx1 = 0\ny1 = 0\nx2 = 1\ny2 = 1\n").repeated(65))
                                       << 6 + 64 * 5 << u"line"_qs;
    QTest::newRow("over 1 MiB") << pluginText(size, "#" + QByteArray(1024 * 1024, 'x') + "\n") << 0 << QString();
    const QByteArray smallCode = "[barcode]\nx = 0\ny = 0\nw = 9\nh = 9\ntype = qr\ndata = 1\n";
    // Seven lines for each barcode: the ninth starts on 6 + 8 × 7 = 62, so eight are accepted.
    QTest::newRow("too many barcodes") << pluginText(size, smallCode.repeated(9)) << 6 + 8 * 7 << u"barcode"_qs;
    // Five lines for each number: the fifth starts on 6 + 4 × 5 = 26, so four are accepted.
    QTest::newRow("too many numbers") << pluginText(size, QByteArray("[number]\nx = 0\ny = 0\nw = 9\nh = 9\n").repeated(5))
                                      << 6 + 4 * 5 << u"number"_qs;
    // A filled box counts its area, an outline only its outline: the line is one pixel too many.
    const QByteArray filled = "[box]\nx = 0\ny = 0\nw = 2000\nh = 2000\nfill = #FF0000\n";
    const QByteArray halfBox = "[box]\nx = 0\ny = 0\nw = 2000\nh = 1000\nfill = #FF0000\n";
    // Without a fill only the outline counts: 2 × 100 × (2000 + 2000) = 800,000 pixels, not the
    // 4,000,000 of the whole box.
    const QByteArray outline = "[box]\nx = 0\ny = 0\nw = 2000\nh = 2000\nwidth = 100\n";
    const QByteArray strip = "[box]\nx = 0\ny = 0\nw = 2000\nh = 600\nfill = #FF0000\n";
    // The boxes add up to the limit exactly: 4,000,000 + 4,000,000 + 2,000,000 + 1,200,000 +
    // 800,000 = 12,000,000, which is 3 × 2000 × 2000. The line from a point to itself, one pixel
    // wide, adds the one that is too many.
    const QByteArray crowded =
        pluginText(size, filled + filled + halfBox + strip + outline + "[line]\nx1 = 0\ny1 = 0\nx2 = 0\ny2 = 0\nwidth = 1\n");
    // Without the line the same ticket must parse. This proves that the boxes alone only reach the
    // limit, and that the row below tests its very edge.
    QVERIFY(std::holds_alternative<TicketPlugin>(parsePlugin(crowded.left(crowded.indexOf("[line]")))));
    QTest::newRow("elements covering more than three of the largest tickets")
        << crowded << int(crowded.left(crowded.indexOf("[line]")).count('\n') + 1) << u"line"_qs;
    QTest::newRow("a long line") << pluginText(size + "#" + QByteArray(5000, 'x')) << 5 << QString();
    // The length is passed because a byte array built from a plain literal stops at the first NUL.
    // Without it the row would hold a valid line and no NUL at all.
    QTest::newRow("NUL byte") << pluginText(size + QByteArray("stop = 1\0x", 10)) << 5 << QString();
    QTest::newRow("control character") << pluginText(size + "stop = 1\x01") << 5 << QString();
    // The bad bytes stand in a line starting with #, so encoding is checked even where the content
    // is otherwise ignored.
    QTest::newRow("not UTF-8") << pluginText(size + "# \x83\x65\x83\x58\x83\x67") << 5 << QString();
    QTest::newRow("not UTF-8 in the comment") << pluginText(size, {}, {}, "一行目\n\x88\xea") << 8 << QString();
    // The literal is split because E and F are hexadecimal digits: joined to the escape before
    // them, the E would be read as part of it.
    QTest::newRow("a native library") << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + QByteArray(4000, '\x90')
                                      << 1 << QString();
    // The array starts uninitialised and is filled by the loop. The fixed seed gives the same
    // bytes in each run, so the expected line does not change from run to run.
    QByteArray junk(4096, Qt::Uninitialized);
    QRandomGenerator rng(1234);
    for (char &c : junk) c = char(rng.bounded(256));
    QTest::newRow("random bytes") << junk << 1 << QString();
}

// Sends each bad text through two doors: the parser, which must name the line and field, and the
// host, which must answer 0 and touch neither the caller's record nor the picture.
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
    // A value no row could produce by accident from a default record. If it is still there after
    // the call, the host has not written to the record on failure.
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

// Each row expands one template for a fixed date, time and set of numbers. The date comes in two
// spellings, month-day-year and year/month/day, and both must lead to the same default form with
// the year first.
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
    // A date that cannot be read is printed as it came, and the format is ignored. The ticket then
    // shows something the user can recognise, not an empty field.
    QTest::newRow("a date that does not parse") << u"{date:yyyy}"_qs << u"someday"_qs << qint16(-1) << u"someday"_qs;
    // Without a format the time is shown without its seconds. With single letters the hour and
    // minute lose their leading zero: 08:05:30 gives 8, 5 and 30.
    QTest::newRow("time") << u"{time} {time:H時m分s秒}"_qs << us << qint16(-1) << u"08:05 8時5分30秒"_qs;
    // The number after the colon is a minimum width filled with zeros: route 12 becomes 0012 and
    // ticket 7 becomes 007. Without it the number stays as short as it is.
    QTest::newRow("numbers") << u"{route}/{route:4}/{ticket:3}/{record}"_qs << us << qint16(-1) << u"12/0012/007/3"_qs;
    // Doubled braces stand for one literal brace, so the word between them is not a placeholder
    // and the stop's name must not appear.
    QTest::newRow("braces") << u"{{stop}} }}"_qs << us << qint16(-1) << u"{stop} }"_qs;
    QTest::newRow("no company chosen") << u"{company}"_qs << us << qint16(-1) << u"一番交通"_qs;
    QTest::newRow("second company") << u"{company}"_qs << us << qint16(1) << u"二番交通"_qs;
    // An index past the end of the two names falls back to the first one, just as -1 does.
    QTest::newRow("company beyond the list") << u"{company}"_qs << us << qint16(9) << u"一番交通"_qs;
    // Only the documented letters are read; everything else is printed as it is.
    QTest::newRow("undocumented date letters") << u"{date:y yyy MMM MMMM ddddd H m s z t AP}"_qs << us << qint16(-1)
                                               << u"y yyy MMM MMMM ddddd H m s z t AP"_qs;
    QTest::newRow("every date letter") << u"{date:yyyy yy M MM d dd ddd dddd}"_qs << us << qint16(-1)
                                       << u"2026 26 1 01 9 09 金 金曜日"_qs;
    // A run of letters is taken as a whole. Three H are not read as HH and one more H: the run is
    // unknown, so it is printed unchanged. Letters that belong only to dates are plain text in a
    // time, and the other way round.
    QTest::newRow("undocumented time letters") << u"{time:HHH mmm sss z zzz t ap A P yyyy d M}"_qs << us << qint16(-1)
                                               << u"HHH mmm sss z zzz t ap A P yyyy d M"_qs;
    QTest::newRow("every time letter") << u"{time:H HH m mm s ss}"_qs << us << qint16(-1) << u"8 08 5 05 30 30"_qs;
    QTest::newRow("h without AP is the 24-hour clock") << u"{time:h hh}"_qs << us << qint16(-1) << u"8 08"_qs;
    // Quoted text is copied as it is, so the quoted yyyy is not turned into a year. Two quotes in
    // a row give one quote, both outside quoted text and inside it.
    QTest::newRow("quotes") << u"{date:'yyyy' yyyy '' 'it''s'}"_qs << us << qint16(-1) << u"yyyy 2026 ' it's"_qs;
    QTest::newRow("an unclosed quote runs to the end") << u"{date:yyyy 'MM dd}"_qs << us << qint16(-1) << u"2026 MM dd"_qs;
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
    // With no company names {company} becomes empty. Only the company rows expect a text
    // containing 交通, and their templates hold nothing else, so the whole result must be empty. The
    // other rows must not change.
    QCOMPARE(expand(*t, r, {}), shown.contains(u"交通") ? QString() : shown);
}

void TestTicketFormat::twelveHourClock_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("shown");
    QTest::newRow("morning") << u"08:05:30"_qs << u"午前8:05 08時"_qs;
    QTest::newRow("midnight") << u"00:00:00"_qs << u"午前12:00 12時"_qs;
    QTest::newRow("noon") << u"12:30:00"_qs << u"午後12:30 12時"_qs;
    QTest::newRow("evening") << u"20:05:00"_qs << u"午後8:05 08時"_qs;
}

void TestTicketFormat::twelveHourClock()
{
    QFETCH(QString, time);
    QFETCH(QString, shown);
    // The AP in the format switches both h and hh to the twelve-hour clock, even the hh after the
    // minutes. Evening 20:05 gives 8 and 08, while midnight and noon both give 12, not 0.
    const std::optional<Template> t = parseTemplate(u"{time:APh:mm hh時}"_qs);
    QVERIFY(t);
    TicketRequest r = stop(u"中町"_qs, 7);
    r.time = time;
    QCOMPARE(expand(*t, r, {}), shown);
}

void TestTicketFormat::limitsCountCharacters_data()
{
    // 𠮷 is one character and two UTF-16 units: a limit counted in units would refuse the first row
    // of each pair.
    QTest::addColumn<QByteArray>("bytes");
    // The rows come in pairs, one exactly at a limit and one a single character over it, so a
    // limit that is off by one fails one of the two.
    QTest::addColumn<bool>("accepted");
    const QByteArray size = "width = 10\nheight = 10\n";
    // Each character also takes four bytes in UTF-8, so a limit counted in bytes would refuse the
    // accepted rows too.
    auto yoshi = [](int n) { return QString(u"𠮷"_qs).repeated(n).toUtf8(); };
    // The value goes on the last line of the element. The font rows use this to add a line of
    // their own: they pass a short text, a newline and then the font field.
    auto text = [](const QByteArray &value) { return "[text]\nx = 0\ny = 0\nw = 5\nh = 5\ntext = " + value + "\n"; };
    QTest::newRow("company name of 64") << pluginText(size, {}, yoshi(64)) << true;
    QTest::newRow("company name of 65") << pluginText(size, {}, yoshi(65)) << false;
    // The text is split because one line may hold no more than 4096 characters. Line breaks count
    // too: 4000 + 1 + 4000 + 1 + 190 = 8192.
    QTest::newRow("comment of 8192") << pluginText(size, {}, {}, (yoshi(4000) + "\n").repeated(2) + yoshi(190)) << true;
    QTest::newRow("comment of 8193") << pluginText(size, {}, {}, (yoshi(4000) + "\n").repeated(2) + yoshi(191)) << false;
    QTest::newRow("line of 4096") << pluginText(size, {}, {}, yoshi(4096)) << true;
    QTest::newRow("line of 4097") << pluginText(size, {}, {}, yoshi(4097)) << false;
    QTest::newRow("text of 1024") << pluginText(size, text(yoshi(1024))) << true;
    QTest::newRow("text of 1025") << pluginText(size, text(yoshi(1025))) << false;
    // Only the characters between the colon and the closing brace count towards the format's
    // limit, not the placeholder around them.
    QTest::newRow("date format of 64") << pluginText(size, text("{date:" + yoshi(64) + "}")) << true;
    QTest::newRow("date format of 65") << pluginText(size, text("{date:" + yoshi(65) + "}")) << false;
    QTest::newRow("font name of 64") << pluginText(size, text("a\nfont = " + yoshi(64))) << true;
    QTest::newRow("font name of 65") << pluginText(size, text("a\nfont = " + yoshi(65))) << false;
}

void TestTicketFormat::limitsCountCharacters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    const ParseResult r = parsePlugin(bytes);
    // When a row that should pass is refused, the parser's text is shown as the reason. When a row
    // that should fail is refused, the condition holds and nothing is printed.
    if (const auto *e = std::get_if<PluginError>(&r)) QVERIFY2(!accepted, qPrintable(e->text()));
    else QVERIFY(accepted);
}

void TestTicketFormat::documentedLimitsAreTheEnforcedOnes()
{
    // The authors' page states the limits that the reader enforces (each tested at its edge above
    // and in malformedIsRefused): its tables and the reader must not drift apart.
    const QString page = QString::fromUtf8(readAll(KZ_PLUGIN_DOC));
    // Finds a table row by the start of its first cell. The newline and bar in front keep the same
    // words in running text from matching. A row that is gone gives an empty string, which holds
    // no numbers, so the comparison that uses it fails.
    auto row = [&page](const QString &start) {
        const qsizetype at = page.indexOf(u"\n| "_qs + start);
        return at < 0 ? QString() : page.mid(at + 1, page.indexOf(u'\n', at + 1) - at - 1);
    };
    // Collects the numbers of a row in their order, without thousands separators: 4,096 becomes
    // 4096. The comparisons below therefore depend on the order in which the page states its
    // limits, not on its wording.
    auto numbers = [](const QString &line) {
        QList<qint64> out;
        static const QRegularExpression number(u"[0-9][0-9,]*"_qs);
        for (auto it = number.globalMatch(line); it.hasNext();) out << it.next().captured().remove(u',').toLongLong();
        return out;
    };
    QCOMPARE(numbers(row(u"the file |"_qs)), (QList<qint64>{1}));
    QVERIFY(row(u"the file |"_qs).contains(u"1 MiB"));
    QCOMPARE(numbers(row(u"a line |"_qs)), (QList<qint64>{kMaxLineChars}));
    QCOMPARE(numbers(row(u"the ticket's"_qs)), (QList<qint64>{kMaxSize}));
    QCOMPARE(numbers(row(u"elements |"_qs)), (QList<qint64>{kMaxElements, kMaxBarcodes, kMaxNumbers}));
    // Only the first four numbers of the row are compared: the total, then its explanation as
    // three times the largest width and height. Numbers later in the row are free.
    QCOMPARE(numbers(row(u"the pixels all elements"_qs)).mid(0, 4), (QList<qint64>{kMaxCoverage, 3, kMaxSize, kMaxSize}));
    // The outline is counted as 2 × 3 × (300 + 200) = 3000 pixels. The corners count twice, so
    // this is slightly more than the 2964 pixels really covered.
    QCOMPARE(coverage(BoxElement{Rect{0, 0, 300, 200}, 3, 0, std::nullopt}), qint64(2 * 3 * (300 + 200)));
    QCOMPARE(numbers(row(u"a `text`"_qs)), (QList<qint64>{kMaxTemplateChars}));
    QCOMPARE(numbers(row(u"what a `[text]` shows"_qs)), (QList<qint64>{kMaxTextChars}));
    QCOMPARE(numbers(row(u"a date or time format"_qs)), (QList<qint64>{kMaxFormatChars}));
    QCOMPARE(numbers(row(u"a `font`"_qs)), (QList<qint64>{kMaxFontChars}));
    QCOMPARE(numbers(row(u"`[companies]` |"_qs)), (QList<qint64>{kMaxCompanies, kMaxCompanyChars}));
    QCOMPARE(numbers(row(u"`[comment]` |"_qs)), (QList<qint64>{kMaxCommentChars}));
    // Looks up each barcode type's row by its name in backticks in the first cell, and reads the
    // longest accepted data from the third. A type added to the reader but not to the page fails
    // here with its name.
    for (const QString &type : symbologyNames()) {
        QString line;
        for (const QString &l : page.split(u'\n'))
            if (l.startsWith(u"| `"_qs) && l.section(u'|', 1, 1).contains(u'`' + type + u'`')) line = l;
        QVERIFY2(!line.isEmpty(), qPrintable(type));
        const QList<qint64> n = numbers(line.section(u'|', 3, 3));
        // The position of a name in the list is used as its enum value, so the list and the enum
        // must keep the same order. A cell without a number gives 0 and fails.
        QCOMPARE(n.value(0), qint64(maxBarcodeChars(Symbology(symbologyNames().indexOf(type)))));
    }
}

// Inside a comment, text in square brackets is ordinary text unless it is a known section's name.
// The unknown names, the capitalised one and the indented one all stay, as does the line starting
// with #. The companies header ends the comment, and the section after it is read normally.
void TestTicketFormat::commentEndsOnlyAtAKnownSection()
{
    const TicketPlugin p = parsed(pluginText("width = 10\nheight = 10\n", "[line]\nx1 = 0\ny1 = 0\nx2 = 9\ny2 = 9\n", {},
                                             "注意\n[memo]\n[Text]\n  [notes]  \n# not a comment line here\n[companies]\n甲社"));
    QCOMPARE(p.comment, u"注意\n[memo]\n[Text]\n  [notes]  \n# not a comment line here"_qs);
    QCOMPARE(p.companies, QStringList{u"甲社"_qs});
    QCOMPARE(p.elements.size(), size_t(1));
    // Outside the comment an unknown section is still an error.
    const ParseResult r = parsePlugin(pluginText("width = 10\nheight = 10\n", "[memo]\n"));
    QVERIFY(std::holds_alternative<PluginError>(r));
    QCOMPARE(std::get<PluginError>(r).field, u"memo"_qs);
}

void TestTicketFormat::documentedExampleLoadsAndDraws()
{
    // The example of the authors' page, as someone would copy it.
    const QString page = QString::fromUtf8(readAll(KZ_PLUGIN_DOC));
    // The first block marked ini is the example. The marker with its newline is 7 characters long,
    // which is why the text begins at start + 7.
    const qsizetype start = page.indexOf(u"```ini\n");
    QVERIFY(start >= 0);
    const qsizetype end = page.indexOf(u"```", start + 7);
    const QByteArray example = page.mid(start + 7, end - start - 7).toUtf8();
    const TicketPlugin p = parsed(example);
    QVERIFY(p.info.PrevWidth > 0 && p.info.PrevHeight > 0);
    QVERIFY(!p.companies.isEmpty());
    // Parsing does not show whether a barcode can be encoded, as its data is known only once the
    // placeholders are filled. Laying out one real request makes a bad example show as an error
    // text.
    const TicketLayout layout = layoutTicket(p, stop(u"中町"_qs, 7));
    for (const LaidItem &item : layout.items)
        if (const auto *bars = std::get_if<LaidBars>(&item)) QVERIFY2(bars->error.isEmpty(), qPrintable(bars->error));
    const QImage image = render(p, stop(u"中町"_qs, 7));
    QVERIFY(ink(image, image.rect()) > 200);
}

// Loads the plug-in that comes with the program and checks that its declarations agree with its
// elements. The declared barcode count and the barcode elements are written separately in the
// file, so one can be changed without the other.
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
        // Only texts laid out to fit their box are counted here, and there must be exactly one:
        // the large number, which shows 12 without padding.
        if (const auto *t = std::get_if<LaidText>(&item); t && t->fit) {
            ++numbers;
            QCOMPARE(t->text, u"12"_qs);
        }
    }
    QCOMPARE(barcodes, p.info.BarcodeCount);
    QCOMPARE(numbers, 1);
}

// Checks what is laid out and what is painted. Some tests look at the laid items, where positions
// are exact, and others at pixels. Many compare two pictures drawn by the same code, so they do
// not depend on the exact shapes of a font.
class TestTicketDrawing : public QObject {
    Q_OBJECT
private slots:
    void stopNameAndNumberWhereThePluginPutThem();
    void noCompanyChosenDrawsTheFirst();
    void barcodes_data();
    void barcodes();
    void barcodeDataRules_data();
    void barcodeDataRules();
    void eanDecodes_data();
    void eanDecodes();
    void numberShowsWhatItsBoxCanShow_data();
    void numberShowsWhatItsBoxCanShow();
    void longTextDrawsWhatItsBoxShows_data();
    void longTextDrawsWhatItsBoxShows();
    void longFilledInTextsAreCut();
    void largeCharactersDrawAsQtDrawsThem_data();
    void largeCharactersDrawAsQtDrawsThem();
    void thinBoxShowsTheRowOfTheWholeText();
    void pictureFitsItsArea_data();
    void pictureFitsItsArea();
    void elementsDrawnInOrderAndClipped();
};

void TestTicketDrawing::stopNameAndNumberWhereThePluginPutThem()
{
    const TicketPlugin p = parsed(kztest::stopAndNumber());
    // These must be the boxes of the plug-in text shared by these tests. They do not overlap, as
    // the first ends at x = 129 and the second starts at 140, so their ink can be added up below.
    const QRect name(10, 10, 120, 20), number(140, 10, 50, 60);
    const QImage image = render(p, stop(u"中央駅前"_qs, 7));
    QVERIFY(ink(image, name) > 40);
    QVERIFY(ink(image, number) > 200);
    // The total ink equals the ink in the two boxes, which means that nothing was drawn outside
    // them.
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

// The preview opens before a company is chosen. Then -1 must give the very picture of index 0, and
// index 1 must differ, which proves that the choice reaches the drawing at all.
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

// The data is filled from the shared request with ticket 7: the code128 row becomes 00012007, and
// the ean13 row becomes 490001200007, exactly the twelve digits it may have. The last four rows
// break a rule only after filling in, so they parse but cannot be encoded.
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
    // This plug-in lists no companies, so the placeholder becomes empty and the barcode has
    // nothing to encode.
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
    // The item is there even when encoding failed: it then carries an error text and no modules.
    // An error and modules must not appear together.
    const auto &bars = std::get<LaidBars>(layout.items.at(0));
    QCOMPARE(bars.error.isEmpty(), encoded);
    QCOMPARE(bars.modules.isEmpty(), !encoded);
    // The box is widened by a hundredth of a pixel, because module positions are fractions and may
    // miss the edge by a rounding error.
    for (const QRectF &m : bars.modules) QVERIFY(QRectF(box).adjusted(-0.01, -0.01, 0.01, 0.01).contains(m));
    const QImage image = render(p, stop(u"中町"_qs, 7));
    QCOMPARE(ink(image, image.rect()), ink(image, box));
    // A barcode that could not be encoded leaves its box blank, and no partial code is drawn.
    QCOMPARE(ink(image, box) > 100, encoded);
    if (encoded && type != u"pdf417") {
        // Whole pixels per module: every bar's edges fall on pixel edges.
        for (const QRectF &m : bars.modules) {
            QVERIFY2(std::abs(m.left() - std::round(m.left())) < 1e-6, qPrintable(QString::number(m.left())));
            // Only left edges and widths are checked, not tops and heights. Narrow bars of uneven
            // width after rounding would be hard for a scanner to tell apart.
            QVERIFY2(std::abs(m.width() - std::round(m.width())) < 1e-6, qPrintable(QString::number(m.width())));
        }
    }
}

// Tests the encoder's own rules directly. A row with an empty message must encode, and the others
// must give exactly that text, which tells the plug-in's author what is allowed.
void TestTicketDrawing::barcodeDataRules_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("message"); // empty: encoded
    const QString code128 = u"code128 に使えるのは ASCII の英数字、記号と空白だけです"_qs;
    const QString code39 = u"code39 に使えるのは数字、英大文字 A〜Z、空白と - . $ / + % だけです"_qs;
    const QString nw7 = u"nw7 のデータは A〜D で始まって A〜D で終わり、その間に使えるのは数字と - $ : / . + だけです"_qs;
    const QString itf = u"itf に使えるのは数字だけです"_qs;
    const QString ean13 = u"ean13 は 1〜12 桁の数字です（チェックデジットは付け加えます）"_qs;
    const QString ean8 = u"ean8 は 1〜7 桁の数字です（チェックデジットは付け加えます）"_qs;
    auto row = [](const char *name, Symbology s, const QString &data, const QString &message) {
        QTest::newRow(name) << int(s) << data << message;
    };
    row("empty", Symbology::Code128, {}, u"データが空です"_qs);
    row("code128 symbols and space", Symbology::Code128, u"A-1 b/2~"_qs, {});
    row("code128 kana", Symbology::Code128, u"12アイ"_qs, code128);
    row("code128 of 48", Symbology::Code128, QString(48, u'7'), {});
    row("code128 of 49", Symbology::Code128, QString(49, u'7'), u"code128 のデータは 48 文字までです"_qs);
    row("code39 capitals and symbols", Symbology::Code39, u"KZ-12 $/+%."_qs, {});
    row("code39 small letters", Symbology::Code39, u"kz12"_qs, code39);
    row("code39 of 44", Symbology::Code39, QString(44, u'1'), u"code39 のデータは 43 文字までです"_qs);
    row("nw7 framed", Symbology::Nw7, u"A12-3$4:5/6.7+8D"_qs, {});
    row("nw7 without its stop", Symbology::Nw7, u"A123"_qs, nw7);
    row("nw7 letter inside", Symbology::Nw7, u"A1B2A"_qs, nw7);
    // One letter is both a valid first and a valid last character, so checking the two ends is not
    // enough: the start and the stop must be two separate characters.
    row("nw7 start alone", Symbology::Nw7, u"A"_qs, nw7);
    // Interleaved 2 of 5 codes digits in pairs, so an odd count needs care. It must be accepted
    // here and not refused.
    row("itf odd count", Symbology::Itf, u"12345"_qs, {});
    row("itf letters", Symbology::Itf, u"12a4"_qs, itf);
    // These are digits by Unicode's classes but not in ASCII. A check that uses the Unicode class
    // would let them through to a code that cannot hold them.
    row("itf full-width digits", Symbology::Itf, u"１２"_qs, itf);
    row("ean13 of 12", Symbology::Ean13, u"400638133393"_qs, {});
    // The encoder adds the check digit itself. A number that already has one is therefore one
    // digit too long, and is refused even when that digit is right.
    row("ean13 of 13 (with a check digit)", Symbology::Ean13, u"4006381333931"_qs, ean13);
    row("ean13 letters", Symbology::Ean13, u"49x"_qs, ean13);
    row("ean8 of 7", Symbology::Ean8, u"1234567"_qs, {});
    row("ean8 of 8", Symbology::Ean8, u"12345670"_qs, ean8);
    // The limit counts characters: these 128 take 256 UTF-16 units and 512 bytes in UTF-8, and
    // must still be encoded.
    row("qr of 128 characters", Symbology::Qr, QString(u"𠮷"_qs).repeated(128), {});
    row("qr of 129", Symbology::Qr, QString(129, u'x'), u"qr のデータは 128 文字までです"_qs);
    row("datamatrix of 129", Symbology::DataMatrix, QString(129, u'x'), u"datamatrix のデータは 128 文字までです"_qs);
    row("pdf417 text", Symbology::Pdf417, u"中町 12"_qs, {});
}

void TestTicketDrawing::barcodeDataRules()
{
    QFETCH(int, symbology);
    QFETCH(QString, data);
    QFETCH(QString, message);
    const LaidBars bars = encodeBarcode(Symbology(symbology), data, Rect{0, 0, 400, 400});
    QCOMPARE(bars.error, message);
    QCOMPARE(bars.modules.isEmpty(), !message.isEmpty());
}

namespace {

// Reads an EAN-8 or EAN-13 from its bars as a scanner would: module widths, guards, the digits'
// patterns and the check digit. "EAN-8 12345670", or empty when it is neither.
QString decodeEan(const QList<QRectF> &modules)
{
    if (modules.isEmpty()) return {};
    // The guards of both codes contain bars one module wide, so the narrowest bar found gives the
    // width of a module. Nothing needs to be known about the scale at which the code was laid out.
    double left = modules[0].left(), unit = modules[0].width(), right = 0;
    for (const QRectF &m : modules) {
        left = std::min(left, m.left());
        unit = std::min(unit, m.width());
        right = std::max(right, m.right());
    }
    // One character for each module from the first bar's left edge to the last bar's right edge,
    // all of them spaces at first. The loop below turns the modules under a bar into 1.
    QString bits(qsizetype(std::lround((right - left) / unit)), u'0');
    for (const QRectF &m : modules) {
        const auto from = qsizetype(std::lround((m.left() - left) / unit)), n = qsizetype(std::lround(m.width() / unit));
        for (qsizetype i = from; i < from + n && i < bits.size(); ++i) bits[i] = u'1';
    }
    // The patterns of the digits 0 to 9 in the left half, seven modules each, with the index being
    // the digit. The other two sets are derived from them. For 0 the pattern is 0001101, inverted
    // for the right half it is 1110010, and that reversed gives the second left set, 0100111.
    static const QStringList l{u"0001101"_qs, u"0011001"_qs, u"0010011"_qs, u"0111101"_qs, u"0100011"_qs,
                               u"0110001"_qs, u"0101111"_qs, u"0111011"_qs, u"0110111"_qs, u"0001011"_qs};
    auto invert = [](QString p) {
        for (QChar &c : p) c = c == u'0' ? u'1' : u'0';
        return p;
    };
    auto reversed = [](QString p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    // Two end guards of 3, a centre guard of 5 and 7 modules a digit: 3 + 28 + 5 + 28 + 3 = 67 for
    // four digits a side, and 3 + 42 + 5 + 42 + 3 = 95 for six. Any other width is neither code.
    const int half = bits.size() == 67 ? 4 : bits.size() == 95 ? 6 : 0;
    if (!half || !bits.startsWith(u"101") || !bits.endsWith(u"101") || bits.mid(3 + 7 * half, 5) != u"01010") return {};
    QString digits, parity;
    for (int i = 0; i < 2 * half; ++i) {
        // Digits of the right half start 5 modules later than a plain count would give, because
        // the centre guard lies between: 3 + 5 = 8.
        const QString p = bits.mid(i < half ? 3 + 7 * i : 8 + 7 * i, 7);
        int d = -1;
        for (int k = 0; k < 10 && d < 0; ++k) {
            if (i >= half && p == invert(l[k])) d = k;
            if (i < half && p == l[k]) d = k, parity += u'L';
            if (i < half && half == 6 && p == reversed(invert(l[k]))) d = k, parity += u'G';
        }
        if (d < 0) return {};
        digits += QChar(u'0' + d);
    }
    // EAN-13 draws only twelve of its digits. The thirteenth, at the front, lies in which of the
    // two sets each left digit uses: 4006381333931 starts with 4, so its left half must read
    // LGLLGG. A mix that is not in the list is rejected.
    if (half == 6) {
        static const QStringList first{u"LLLLLL"_qs, u"LLGLGG"_qs, u"LLGGLG"_qs, u"LLGGGL"_qs, u"LGLLGG"_qs,
                                       u"LGGLLG"_qs, u"LGGGLL"_qs, u"LGLGLG"_qs, u"LGLGGL"_qs, u"LGGLGL"_qs};
        const int d = int(first.indexOf(parity));
        if (d < 0) return {};
        digits.prepend(QChar(u'0' + d));
    } else if (parity != u"LLLL") {
        return {};
    }
    // Weights run from the right: 1 for the check digit, then 3 and 1 in turn. For 12345670 the
    // sum is 3 + 2 + 9 + 4 + 15 + 6 + 21 + 0 = 60, a multiple of 10, so the code is valid.
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += (digits[i].unicode() - u'0') * ((digits.size() - i) % 2 == 0 ? 3 : 1);
    if (sum % 10 != 0) return {};
    return (half == 4 ? u"EAN-8 "_qs : u"EAN-13 "_qs) + digits;
}

} // namespace

// The short rows show that missing digits are filled with zeros in front before the check digit is
// worked out. Ticket 7 becomes 0000007, its weighted sum is 21, and the check digit 9 completes it
// to 30.
void TestTicketDrawing::eanDecodes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("ean8 of 7 digits") << u"ean8"_qs << u"1234567"_qs << u"EAN-8 12345670"_qs;
    QTest::newRow("ean8 filled with zeros") << u"ean8"_qs << u"{ticket}"_qs << u"EAN-8 00000079"_qs;
    QTest::newRow("ean13 of 12 digits") << u"ean13"_qs << u"400638133393"_qs << u"EAN-13 4006381333931"_qs;
    QTest::newRow("ean13 filled with zeros") << u"ean13"_qs << u"4912345"_qs << u"EAN-13 0000049123456"_qs;
}

// Having modules does not prove that a barcode says the right thing. Here the laid bars are read
// back by decodeEan, which shares no code with the encoder, and the digits must be those of the
// data.
void TestTicketDrawing::eanDecodes()
{
    QFETCH(QString, type);
    QFETCH(QString, data);
    QFETCH(QString, decoded);
    const TicketPlugin p = parsed(pluginText(
        "width = 200\nheight = 60\n",
        QStringLiteral("[barcode]\nx = 0\ny = 0\nw = 200\nh = 60\ntype = %1\ndata = %2\n").arg(type, data).toUtf8()));
    const TicketLayout layout = layoutTicket(p, stop(u"中町"_qs, 7));
    const auto &bars = std::get<LaidBars>(layout.items.at(0));
    QVERIFY2(bars.error.isEmpty(), qPrintable(bars.error));
    QCOMPARE(decodeEan(bars.modules), decoded);
}

void TestTicketDrawing::numberShowsWhatItsBoxCanShow_data()
{
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("shown");  // the number's text
    QTest::addColumn<QString>("longer"); // the same in the box, with far more beyond it
    const QString digits = u"1234567890"_qs;
    // The extra digits go where the box cannot show them: behind the text when it is aligned left,
    // in front when aligned right, and equally on both sides when centred. The visible part is
    // then the same in both texts.
    QTest::newRow("left") << u"left"_qs << digits << digits + digits.repeated(40);
    QTest::newRow("right") << u"right"_qs << digits << digits.repeated(40) + digits;
    QTest::newRow("center") << u"center"_qs << digits << digits.repeated(20) + digits + digits.repeated(20);
}

void TestTicketDrawing::numberShowsWhatItsBoxCanShow()
{
    // A number far too long for its box is narrowed to a quarter of its width and cut off at the
    // box's edges, as a text is: 400 more digits change nothing in what the box shows.
    QFETCH(QString, align);
    QFETCH(QString, shown);
    QFETCH(QString, longer);
    auto draw = [&](const QString &text) {
        return render(parsed(pluginText("width = 80\nheight = 220\n",
                                        QStringLiteral("[number]\nx = 10\ny = 10\nw = 60\nh = 200\ntext = %1\nalign = %2\n")
                                            .arg(text, align)
                                            .toUtf8())),
                      stop(u"駅"_qs, 1));
    };
    const QImage image = draw(shown);
    QVERIFY(ink(image, QRect(10, 10, 60, 200)) > 1000);
    QCOMPARE(ink(image, image.rect()), ink(image, QRect(10, 10, 60, 200)));
    // This can hold only if the ten digits already overflow the box when narrowed as far as
    // allowed. Otherwise the longer number would bring in new ink.
    QCOMPARE(draw(longer), image);
}

void TestTicketDrawing::longTextDrawsWhatItsBoxShows_data()
{
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("shown");  // two boxes wide: drawn whole
    QTest::addColumn<QString>("longer"); // a thousand characters more: drawn by the part in the box
    // Ten characters at 20 pixels are about 200 wide, against a box of 100. Even the longest row,
    // 10 + 120 + 120 = 250 characters, stays under the 256 that a text shows, so it is the box and
    // not that limit that cuts it.
    const QString words = u"風見交通風見交通風見"_qs, more = QString(u"交"_qs).repeated(120);
    QTest::newRow("left") << u"left"_qs << words << words + more + more;
    QTest::newRow("right") << u"right"_qs << words << more + words;
    QTest::newRow("center") << u"center"_qs << words << more + words + more;
}

void TestTicketDrawing::longTextDrawsWhatItsBoxShows()
{
    QFETCH(QString, align);
    QFETCH(QString, shown);
    QFETCH(QString, longer);
    auto draw = [&](const QString &text) {
        return render(parsed(pluginText("width = 120\nheight = 40\n",
                                        QStringLiteral("[text]\nx = 10\ny = 10\nw = 100\nh = 20\nsize = 20\ntext = %1\nalign = %2\n")
                                            .arg(text, align)
                                            .toUtf8())),
                      stop(u"駅"_qs, 1));
    };
    const QImage image = draw(shown);
    QVERIFY(ink(image, image.rect()) > 300);
    QCOMPARE(draw(longer), image);
}

void TestTicketDrawing::longFilledInTextsAreCut()
{
    // A stop's name of any length: a text shows its first 256 characters, and a barcode whose data
    // would pass its limit is left out rather than coding other data.
    const TicketPlugin p = parsed(pluginText("width = 200\nheight = 60\n",
                                             "[text]\nx = 0\ny = 0\nw = 200\nh = 20\ntext = 「{stop}」\n"
                                             "[barcode]\nx = 0\ny = 20\nw = 200\nh = 40\ntype = qr\ndata = {stop}\n"));
    TicketRequest r = stop(QString(u"𠮷"_qs).repeated(100000), 1);
    const TicketLayout layout = layoutTicket(p, r);
    // The cut is made after filling in, and it counts characters: the opening bracket takes one of
    // the 256, so 255 of the name remain and the closing bracket is lost.
    QCOMPARE(std::get<LaidText>(layout.items.at(0)).text, u"「"_qs + QString(u"𠮷"_qs).repeated(255));
    QCOMPARE(std::get<LaidBars>(layout.items.at(1)).error, u"qr のデータは 128 文字までです"_qs);
    QVERIFY(std::get<LaidBars>(layout.items.at(1)).modules.isEmpty());
    // Exactly at the limit the same barcode must encode, so the refusal above came from the length
    // and not from the character.
    r.stopName = QString(u"𠮷"_qs).repeated(128);
    QVERIFY(std::get<LaidBars>(layoutTicket(p, r).items.at(1)).error.isEmpty());
}

void TestTicketDrawing::largeCharactersDrawAsQtDrawsThem_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("text");
    // 64 to 255 pixels: drawn from the kept pictures of their characters.
    QTest::newRow("64, left") << 64 << "left" << u"風見Ag駅"_qs;
    QTest::newRow("100, center") << 100 << "center" << u"整理券 12"_qs;
    QTest::newRow("200, right") << 200 << "right" << u"バスgy"_qs;
    QTest::newRow("255, wider than its box") << 255 << "center" << u"長い長い名前"_qs;
}

void TestTicketDrawing::largeCharactersDrawAsQtDrawsThem()
{
    QFETCH(int, size);
    QFETCH(QString, align);
    QFETCH(QString, text);
    // The height leaves room around the line for each size. At 255 pixels six characters need
    // about 1530, more than the width of 1200, so that row also tests cutting at both sides.
    const QRect box(20, 10, 1200, size + 40);
    const QImage drawn = render(parsed(pluginText("width = 1300\nheight = 400\n",
                                                  QStringLiteral("[text]\nx = %1\ny = %2\nw = %3\nh = %4\nsize = %5\ntext = %6\nalign = %7\n")
                                                      .arg(box.x())
                                                      .arg(box.y())
                                                      .arg(box.width())
                                                      .arg(box.height())
                                                      .arg(size)
                                                      .arg(text, align)
                                                      .toUtf8())),
                                stop(u"駅"_qs, 1));
    QImage qt(drawn.size(), QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
        QPainter p(&qt);
        // The plug-in text above names no font, so the reference must use the one that a text
        // falls back to. With another font here the two pictures could not match.
        QFont font(QStringLiteral("ＭＳ ゴシック"));
        font.setPixelSize(size);
        p.setFont(font);
        p.setPen(Qt::black);
        p.setClipRect(box);
        const Qt::Alignment a = align == QLatin1String("left") ? Qt::AlignLeft : align == QLatin1String("right") ? Qt::AlignRight : Qt::AlignHCenter;
        p.drawText(box, int(a | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }
    // The same ink, each character within a quarter of a pixel of where Qt puts it.
    const QRect a = inkBounds(drawn, drawn.rect());
    const QRect b = inkBounds(qt, qt.rect());
    QVERIFY(!b.isEmpty());
    // First the outer edges, each within one pixel. This catches a shifted or scaled line that the
    // count of differing pixels below might describe less clearly.
    QVERIFY2(qAbs(a.left() - b.left()) <= 1 && qAbs(a.right() - b.right()) <= 1 && qAbs(a.top() - b.top()) <= 1 &&
                 qAbs(a.bottom() - b.bottom()) <= 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4 against %5,%6 %7x%8")
                            .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height()).arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
    int inked = 0, apart = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const int g = qGray(qt.pixel(x, y));
            inked += g < 128;
            apart += qAbs(g - qGray(drawn.pixel(x, y))) > 96;
        }
    // Fewer than one strongly differing pixel for 25 inked ones is allowed: with 10,000 inked
    // pixels at most 399. Slight differences in the smoothing of edges stay under the threshold of
    // 96 and are not counted.
    QVERIFY2(apart * 25 < inked, qPrintable(QStringLiteral("%1 of %2").arg(apart).arg(inked)));
}

void TestTicketDrawing::thinBoxShowsTheRowOfTheWholeText()
{
    // A box one pixel tall draws only that row of its characters: the very row the whole text has
    // there (both boxes centre the line at 75.5).
    auto draw = [](int y, int h) {
        return render(parsed(pluginText("width = 900\nheight = 160\n",
                                        QStringLiteral("[text]\nx = 0\ny = %1\nw = 900\nh = %2\nsize = 120\ntext = 風見交通Ag\n")
                                            .arg(y)
                                            .arg(h)
                                            .toUtf8())),
                      stop(u"駅"_qs, 1));
    };
    const QImage whole = draw(0, 151);
    const QImage thin = draw(75, 1);
    // The row must hold ink in the full drawing, or two blank rows would compare as equal and
    // prove nothing.
    QVERIFY(ink(whole, QRect(0, 75, 900, 1)) > 10);
    QCOMPARE(thin.copy(0, 75, 900, 1), whole.copy(0, 75, 900, 1));
    QCOMPARE(ink(thin, QRect(0, 0, 900, 75)) + ink(thin, QRect(0, 76, 900, 84)), 0);
}

// The area is 234 × 114 points. A smaller ticket is not enlarged, and a larger one shrinks by one
// factor for both sides: 2000 × 500 is limited by its width, and its height of 58.5 becomes 58.
void TestTicketDrawing::pictureFitsItsArea_data()
{
    QTest::addColumn<QSize>("ticket");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QSize>("shown"); // device-independent pixels
    const QSize area(234, 114);
    QTest::newRow("smaller: as it is") << QSize(200, 80) << qreal(1) << QSize(200, 80);
    QTest::newRow("exactly the area") << area << qreal(1) << area;
    QTest::newRow("wider") << QSize(2000, 500) << qreal(1) << QSize(234, 58);
    QTest::newRow("taller") << QSize(300, 1140) << qreal(1) << QSize(30, 114);
    // With two pixels to a point the fitted picture has 228 × 228 real pixels but still takes up
    // 114 × 114 points on the screen.
    QTest::newRow("both, on a screen of two pixels a point") << QSize(2000, 2000) << qreal(2) << QSize(114, 114);
}

void TestTicketDrawing::pictureFitsItsArea()
{
    QFETCH(QSize, ticket);
    QFETCH(qreal, dpr);
    QFETCH(QSize, shown);
    // A black frame one pixel in from the edge of a white ticket: scaled down it still shows,
    // whole, at all four sides.
    QImage picture(ticket, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.fillRect(QRect(QPoint(0, 0), ticket), Qt::black);
        // The frame is a tenth of the shorter side, so it survives shrinking: on the 2000 × 500
        // ticket it is 50 pixels wide, and about 6 when scaled to 234.
        const int inset = std::max(1, std::min(ticket.width(), ticket.height()) / 10);
        p.fillRect(QRect(QPoint(0, 0), ticket).adjusted(inset, inset, -inset, -inset), Qt::white);
    }
    const QImage fitted = fitPicture(picture, QSize(234, 114), dpr);
    QCOMPARE(fitted.deviceIndependentSize().toSize(), shown);
    QCOMPARE(fitted.size(), (QSizeF(shown) * dpr).toSize());
    // A ticket that fits must come back pixel for pixel, without being resampled, which would blur
    // it.
    if (shown == ticket) QCOMPARE(fitted, picture);
    // The middle of each side must be dark. If the picture were cropped or shifted, at least one
    // side would show the white inside of the ticket.
    for (const QPoint &edge : {QPoint(0, fitted.height() / 2), QPoint(fitted.width() - 1, fitted.height() / 2),
                               QPoint(fitted.width() / 2, 0), QPoint(fitted.width() / 2, fitted.height() - 1)})
        QVERIFY2(qGray(fitted.pixel(edge)) < 128, qPrintable(QStringLiteral("%1,%2").arg(edge.x()).arg(edge.y())));
    QVERIFY(qGray(fitted.pixel(fitted.width() / 2, fitted.height() / 2)) > 128);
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
    // The outline lies wholly inside its box: starting at 10 and 2 wide, it covers the columns 10
    // and 11, and from 12 on the red box drawn earlier shows through.
    QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(11, 20)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(12, 20)), QColor(Qt::red)); // the outline is 2 pixels inside the box
    // The line ends at x = 2000, far past the ticket, and must still be drawn up to the last
    // column.
    QCOMPARE(QColor(image.pixel(59, 39)), QColor(Qt::blue));
    // The text box covers the columns 40 to 49. The two columns on each side must stay pure red in
    // each row above the blue line, so no part of the oversized letters leaks out of the box.
    for (int y = 0; y < 39; ++y)
        for (int x : {38, 39, 50, 51}) QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::red));
    QVERIFY(ink(image, QRect(40, 0, 10, 39)) > 0);
}

// Checks the host as the preview uses it, with paths and return values of 0 and 1: when a file is
// read again, what is handed out for a good plug-in, and which reason is given for something that
// is not one.
class TestPluginHost : public QObject {
    Q_OBJECT
private slots:
    void readOncePerChange();
    void describesAValidPlugin();
    void notAPluginFile_data();
    void notAPluginFile();
};

// The preview asks the host again at each redraw, so a file is read once and its result kept until
// the file changes. The read counter shows this, as the pictures alone could not.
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
    // Twenty drawings and one query came from a single read, so both calls share the same kept
    // plug-in.
    QCOMPARE(host.reads(), 1);

    // A changed file is read again: here it has become invalid, then valid with another size.
    QVERIFY(kztest::writeBytes(path, "not a plug-in"));
    // The time is set ahead by hand, because both writes may fall within one step of the file
    // system's clock. The change is then visible however fast the test runs.
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    QCOMPARE(host.KZ4_DrawSeiriken(painter, r), 0);
    QCOMPARE(host.KZ4_DrawSeiriken(painter, r), 0);
    // Two failed drawings cost one read: a refusal is kept in the same way as a success, so a bad
    // file is not parsed again at each redraw.
    QCOMPARE(host.reads(), 2);
    QVERIFY(kztest::writeBytes(path, pluginText("width = 33\nheight = 44")));
    // Ten seconds, not five, so that this time differs from the one set for the previous change.
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    QCOMPARE(host.KZ4_GetPlgInfo(path, info), 1);
    QCOMPARE(info.PrevWidth, 33);
    QCOMPARE(host.reads(), 3);
    QVERIFY(QFile::remove(path));
    // A file that is gone must not be answered from what was kept, even though the last read
    // succeeded.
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
    // The two calls treat their argument differently. The comment replaces what the string held,
    // while the company names are added after the entries already in the list.
    QString comment = u"old"_qs;
    host.KZ4_SetPlgComment(path, comment);
    QCOMPARE(comment, u"注意\n二行目"_qs);
    QStringList list{u"before"_qs};
    host.KZ4_SetCorpAddList(path, list);
    QCOMPARE(list, (QStringList{u"before"_qs, u"甲社"_qs, u"乙社"_qs}));
}

// Each row is a path that cannot be a plug-in, with the exact message that the user must see. The
// missing row needs no setup, as the test's path does not exist until something creates it.
void TestPluginHost::notAPluginFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty path") << u"empty path"_qs << u"プラグインが指定されていません"_qs;
    QTest::newRow("missing") << u"missing"_qs << u"ファイルがありません"_qs;
    QTest::newRow("folder") << u"folder"_qs << u"通常のファイルではありません（フォルダ、パイプ、デバイスなど）"_qs;
    QTest::newRow("pipe") << u"pipe"_qs << u"通常のファイルではありません（フォルダ、パイプ、デバイスなど）"_qs;
    QTest::newRow("huge") << u"huge"_qs << u"1 MiB を超えています"_qs;
    QTest::newRow("unreadable") << u"unreadable"_qs << u"読めません: 読む権限がありません"_qs;
}

void TestPluginHost::notAPluginFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(u"p.4SP"_qs);
    if (kind == u"empty path") path.clear();
    if (kind == u"folder") QVERIFY(QDir().mkdir(path));
    // Nobody writes to this pipe, and an ordinary open for reading would wait for a writer. The
    // test would hang if the host opened it that way.
    if (kind == u"pipe") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == u"huge") {
        // Valid text, but past the limit: refused before it is read.
        QVERIFY(kztest::writeBytes(path, pluginText("width = 1\nheight = 1", QByteArray(2 * 1024 * 1024, '\n'))));
    }
    // Optional, so that only the unreadable row changes the user. It is declared outside that
    // branch to stay in force while the host reads below, and after the folder, so that it ends
    // before the folder is removed.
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
    // A failed query must leave the record in its default state, and the company list below must
    // likewise stay empty, with no half-filled result.
    QVERIFY(info == PlgInfo{});
    QStringList list;
    host.KZ4_SetCorpAddList(path, list);
    QVERIFY(list.isEmpty());
    PluginError error;
    QVERIFY(!host.plugin(path, &error));
    QFETCH(QString, message);
    QCOMPARE(error.message, message);
}

int main(int argc, char **argv)
{
    // Fonts and text drawing need a running GUI application, so it is created before the first
    // test class and outlives all three.
    QGuiApplication app(argc, argv);
    // Done before any test draws, since the plug-ins and the reference drawing ask for fonts by
    // name and must both get the same substitute.
    kz::installFontSubstitutions();
    // The sum becomes the exit code. Each class runs even when an earlier one failed, and the
    // program reports success only if none of them did.
    int failures = 0;
    failures += kztest::runOne<TestTicketFormat>(argc, argv);
    failures += kztest::runOne<TestTicketDrawing>(argc, argv);
    failures += kztest::runOne<TestPluginHost>(argc, argv);
    return failures;
}

#include "tst_preview.moc"
