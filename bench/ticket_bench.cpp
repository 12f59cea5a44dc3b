// The ticket's drawing cost per stop at the largest size the plug-in format allows: the demo
// ticket, and hostile plug-ins that stay within the documented limits (long numbers, huge texts,
// large 2D codes, every element covering the whole ticket). Each figure is the drawing of one
// stop, layout and painting, after the first stop has read the plug-in.
#include "benchtable.h"

#include "platform/fonts.h"
#include "preview/ticketformat.h"
#include "preview/ticketlayout.h"
#include "preview/ticketpainter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using namespace kz::preview;

QByteArray header()
{
    return QStringLiteral("format = kazami-ticket 1\n[ticket]\nwidth = %1\nheight = %1\n").arg(kMaxSize).toUtf8();
}

QByteArray box(const char *section, int x, int y, int w, int h)
{
    return QStringLiteral("[%1]\nx = %2\ny = %3\nw = %4\nh = %5\n").arg(QLatin1String(section)).arg(x).arg(y).arg(w).arg(h).toUtf8();
}

// The plug-in of the report: three numbers of 400 digits, here in boxes of every shape.
QByteArray longNumbers()
{
    const QByteArray digits = QByteArray("1234567890").repeated(40);
    QByteArray s = header();
    s += box("number", 0, 0, 60, kMaxSize) + "text = " + digits + "{ticket}\n";
    s += box("number", 0, 0, kMaxSize, kMaxSize) + "text = " + digits + "{ticket}\n";
    s += box("number", 0, 0, kMaxSize, 40) + "text = {ticket}" + digits + "\n";
    return s;
}

// As many elements as the limits allow (the count, the barcodes' count, the covered pixels), each
// w x h at the ticket's top-left corner; element(w, h) writes one.
template<typename Make>
QByteArray many(int cap, int w, int h, Make element)
{
    QByteArray s = header();
    const int n = int(std::min<qint64>(cap, kMaxCoverage / (qint64(w) * h)));
    for (int i = 0; i < n; ++i) s += element(w, h);
    return s;
}

// Full-size elements (as many as the covered pixels allow), or the most elements sharing them.
struct Shape {
    QString name;
    int cap;
    int w, h;
};

QList<Shape> shapes(int cap)
{
    const int side = int(std::sqrt(double(kMaxCoverage) / cap));
    return {{QStringLiteral("full-size"), cap, kMaxSize, kMaxSize},
            {QStringLiteral("%1 x %1").arg(side), cap, side, side}};
}

QByteArray text(int w, int h)
{
    const QString words = QString(u"風見交通"_qs).repeated(kMaxTemplateChars / 4 - 2);
    return box("text", 0, 0, w, h) + "size = " + QByteArray::number(std::min(w, h)) + "\ntext = {stop}" + words.toUtf8() + "\n";
}

QByteArray number(int w, int h) { return box("number", 0, 0, w, h) + "text = {ticket:5}\n"; }

QByteArray code(const char *type, int w, int h)
{
    const int chars = maxBarcodeChars(type == QByteArray("qr") ? Symbology::Qr : Symbology::Code128);
    const QByteArray filler = type == QByteArray("qr") || type == QByteArray("datamatrix") || type == QByteArray("pdf417")
                                  ? QByteArray("x").repeated(chars - 5)
                                  : QByteArray("7").repeated(chars - 5);
    return box("barcode", 0, 0, w, h) + "type = " + type + "\ndata = {ticket:5}" + filler + "\n";
}

QByteArray filledBox(int w, int h) { return box("box", 0, 0, w, h) + "width = 100\nfill = #808080\n"; }

QByteArray wideLines()
{
    QByteArray s = header();
    const QByteArray line = QStringLiteral("[line]\nx1 = 0\ny1 = 0\nx2 = %1\ny2 = %1\nwidth = 100\n").arg(kMaxSize).toUtf8();
    const qint64 each = coverage(LineElement{0, 0, kMaxSize, kMaxSize, 100, 0});
    for (qint64 i = 0; i < std::min<qint64>(kMaxElements, kMaxCoverage / each); ++i) s += line;
    return s;
}

kzbench::Figure drawing(const QString &name, const QByteArray &text, int runs)
{
    kzbench::Figure f{name, {}, 50};
    const ParseResult parsed = parsePlugin(text);
    if (const auto *e = std::get_if<PluginError>(&parsed)) {
        f.name += QStringLiteral(" (refused: %1)").arg(e->text());
        f.goalMs = 0;
        return f;
    }
    const TicketPlugin &plugin = std::get<TicketPlugin>(parsed);
    int leftOut = 0;
    for (const LaidItem &item : layoutTicket(plugin, TicketRequest{}).items)
        if (const auto *bars = std::get_if<LaidBars>(&item); bars && !bars->error.isEmpty()) ++leftOut;
    if (leftOut) f.name += QStringLiteral(", %1 barcodes left out").arg(leftOut);
    QImage picture(plugin.info.PrevWidth, plugin.info.PrevHeight, QImage::Format_RGB32);
    for (int i = 0; i <= runs; ++i) {
        TicketRequest r;
        r.stopName = QStringLiteral("停留所%1").arg(i);
        r.date = QStringLiteral("12-20-2026");
        r.time = QStringLiteral("09:10:00");
        r.route = 1;
        r.ticketNo = qint16(i + 1);
        r.recordNo = qint16(i + 1);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QElapsedTimer t;
        t.start();
        drawTicket(painter, plugin, r);
        painter.end();
        // The first stop fills the glyph cache: the figure is the stops after.
        if (i > 0) f.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    kz::installFontSubstitutions();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTextStream out(stdout);
    out << "ticket drawn at one stop, " << kMaxSize << " x " << kMaxSize << " pixels, " << runs << " runs a figure\n\n";
    kzbench::Table table;
    QFile demo(QStringLiteral(KZ_DEMO_PLUGIN));
    if (demo.open(QIODevice::ReadOnly)) table.add(drawing(QStringLiteral("demo plug-in (230 x 112)"), demo.readAll(), runs));
    table.add(drawing(QStringLiteral("three numbers of 400 digits"), longNumbers(), runs));
    auto add = [&](const QString &what, const Shape &shape, auto make) {
        const QByteArray text = many(shape.cap, shape.w, shape.h, make);
        table.add(drawing(QStringLiteral("%1 (%2, %3 of them)").arg(what, shape.name).arg(text.count("\n[") - 1), text, runs));
    };
    for (const Shape &shape : shapes(kMaxElements)) {
        add(QStringLiteral("huge texts"), shape, text);
        add(QStringLiteral("filled boxes"), shape, filledBox);
    }
    for (const Shape &shape : shapes(kMaxNumbers)) add(QStringLiteral("numbers filling their boxes"), shape, number);
    for (const Shape &shape : shapes(kMaxBarcodes)) {
        for (const char *type : {"qr", "datamatrix", "pdf417", "code128", "itf"}) {
            const QByteArray text = many(shape.cap, shape.w, shape.h, [type](int w, int h) { return code(type, w, h); });
            table.add(drawing(QStringLiteral("large %1 codes (%2, %3 of them)").arg(QLatin1String(type), shape.name).arg(text.count("\n[") - 1),
                              text, runs));
        }
    }
    table.add(drawing(QStringLiteral("wide lines"), wideLines(), runs));
    // Many small characters: long texts and numbers in thin boxes across the ticket.
    for (int h : {2, 10, 40}) {
        const QString digits = QString(u"1234567890"_qs).repeated(kMaxTemplateChars / 10);
        auto thinNumber = [&](int w, int hh) { return box("number", 0, 0, w, hh) + "text = " + digits.toUtf8() + "\n"; };
        auto thinText = [&](int w, int hh) {
            return box("text", 0, 0, w, hh) + "size = " + QByteArray::number(hh) + "\ntext = " + digits.toUtf8() + "\n";
        };
        const QByteArray numbers = many(kMaxNumbers, kMaxSize, h, thinNumber), texts = many(kMaxElements, kMaxSize, h, thinText);
        table.add(drawing(QStringLiteral("numbers of %1 digits, %2 x %3 (%4 of them)").arg(digits.size()).arg(kMaxSize).arg(h).arg(numbers.count("\n[") - 1), numbers, runs));
        table.add(drawing(QStringLiteral("texts of %1 digits, %2 x %3 (%4 of them)").arg(digits.size()).arg(kMaxSize).arg(h).arg(texts.count("\n[") - 1), texts, runs));
    }
    // Large characters (65 to 255 pixels, the sizes drawn smoothed) in boxes one pixel tall, and in
    // boxes that show them whole: every stop's name is new, so every stop draws new texts.
    for (int h : {1, 90}) {
        int i = 0;
        auto large = [&](int w, int hh) {
            const int size = hh == 1 ? 65 + (i++ * 3) % 191 : hh;
            // As many characters as are still drawn whole (four box widths of them), most beyond the box.
            const int chars = std::min(kMaxTemplateChars, 4 * w / size) - 6;
            return box("text", 0, 0, w, hh) + "size = " + QByteArray::number(size) + "\ntext = {stop}" +
                   QString(u"風見交通バス停"_qs).repeated(chars / 7 + 1).left(chars).toUtf8() + "\n";
        };
        const QByteArray texts = many(kMaxElements, kMaxSize, h, large);
        table.add(drawing(QStringLiteral("large characters, %1 x %2 (%3 of them)").arg(kMaxSize).arg(h).arg(texts.count("\n[") - 1),
                          texts, runs));
    }
    {
        // The costliest of each kind together: long thin numbers, large QR codes, long thin texts.
        const QString digits = QString(u"1234567890"_qs).repeated(kMaxTemplateChars / 10);
        QByteArray mixed = header();
        qint64 covered = 0;
        int n = 0;
        auto put = [&](const QByteArray &element, qint64 area) {
            if (n >= kMaxElements || covered + area > kMaxCoverage) return false;
            mixed += element;
            covered += area;
            ++n;
            return true;
        };
        for (int i = 0; i < kMaxNumbers; ++i) put(box("number", 0, 0, kMaxSize, 10) + "text = " + digits.toUtf8() + "\n", kMaxSize * 10);
        for (int i = 0; i < kMaxBarcodes; ++i) put(code("qr", 400, 400), 400 * 400);
        while (put(box("text", 0, 0, kMaxSize, 2) + "size = 2\ntext = " + digits.toUtf8() + "\n", kMaxSize * 2)) {
        }
        table.add(drawing(QStringLiteral("the costliest of each kind together (%1 elements)").arg(n), mixed, runs));
    }
    return table.print(out) ? 0 : 1;
}
