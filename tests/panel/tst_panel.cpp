// The panel's three widgets: the digit cell, the stop-name strip and the panel window.
#include "panel/chimeictl.h"
#include "panel/dotfont16.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/colour.h"
#include "platform/fonts.h"
#include "platform/kzerror.h"
#include "companion/companion.h"

#include "fakeports.h"
#include "tst_zoom.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTime>
#include <QTimer>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <map>
#include <string>

using kz::ChimeiCtl_B;
using kz::Form1;
using kz::M_Degit;

using Props = QList<QPair<QString, QVariant>>;

// ---------------------------------------------------------------------------------------------
class TestDegit : public QObject {
    Q_OBJECT
private slots:
    // Modes 0 and 2 blank a zero, modes 1 and 3 show it; modes 2 and 3 also turn -1 into 0 and
    // show that. A negative mode leaves the value as it is. Fill is the least number of digits,
    // shift adds blanks on the right, and the cell shows the last four characters of the result.
    void zeroRules_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("zeroMode");
        QTest::addColumn<int>("fillZero");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("shown");
        const QVariant zero = QVariant::fromValue<qint16>(0), minus = QVariant::fromValue<qint16>(-1);
        QTest::newRow("0 mode 0 blank") << zero << 0 << 0 << 0 << "    ";
        QTest::newRow("0 mode 1") << zero << 1 << 0 << 0 << "   0";
        QTest::newRow("0 mode 1 fill 2") << zero << 1 << 2 << 0 << "  00";
        QTest::newRow("0 mode 2 blank") << zero << 2 << 0 << 0 << "    ";
        QTest::newRow("0 mode 3") << zero << 3 << 0 << 0 << "   0";
        QTest::newRow("0 negative mode unchanged") << zero << -1 << 0 << 0 << "   0";
        QTest::newRow("-1 mode 0") << minus << 0 << 0 << 0 << "  -1";
        QTest::newRow("-1 mode 1") << minus << 1 << 0 << 0 << "  -1";
        QTest::newRow("-1 mode 2") << minus << 2 << 0 << 0 << "   0";
        QTest::newRow("-1 mode 3") << minus << 3 << 0 << 0 << "   0";
        // The zeros go between the sign and the digit: three digits are asked for, and the minus
        // comes on top of them.
        QTest::newRow("-1 fill 3") << minus << 0 << 3 << 0 << "-001";
        QTest::newRow("text -1 mode 2") << QVariant(QStringLiteral("-1")) << 2 << 0 << 0 << "   0";
        QTest::newRow("text 0 mode 0") << QVariant(QStringLiteral("0")) << 0 << 0 << 0 << "    ";
        // Empty text stays blank in mode 2 but counts as a zero in mode 3. An invalid QVariant
        // behaves likewise in mode 1, two rows further down, and stays blank under a negative
        // mode.
        QTest::newRow("empty text mode 2") << QVariant(QString()) << 2 << 0 << 0 << "    ";
        QTest::newRow("empty text mode 3") << QVariant(QString()) << 3 << 0 << 0 << "   0";
        QTest::newRow("empty mode 1") << QVariant() << 1 << 0 << 0 << "   0";
        QTest::newRow("empty negative mode") << QVariant() << -2 << 0 << 0 << "    ";
        // A single space is a way to keep a cell blank: neither the modes that show zeros nor a
        // fill of 2 puts a digit there.
        for (int m = 0; m < 4; ++m)
            QTest::addRow("space mode %d", m) << QVariant(QStringLiteral(" ")) << m << 2 << 0 << "    ";
        QTest::newRow("12345 loses its first digit") << QVariant(12345) << 0 << 0 << 0 << "2345";
        QTest::newRow("5 shifted one") << QVariant::fromValue<qint16>(5) << 0 << 0 << 1 << "  5 ";
        QTest::newRow("text 7 filled") << QVariant(QStringLiteral(" 7 ")) << 0 << 3 << 0 << " 007";
        QTest::newRow("fraction rounded") << QVariant(2.6) << 0 << 1 << 0 << "   3";
        // Fill comes before shift: 8 becomes "08", then two blanks follow it.
        QTest::newRow("fill and shift") << QVariant(8) << 0 << 2 << 2 << "08  ";
    }

    // The rules on the rendered picture, in every style and size class.
    void zeroRules()
    {
        QFETCH(QVariant, value);
        QFETCH(int, zeroMode);
        QFETCH(int, fillZero);
        QFETCH(int, shift);
        QFETCH(QString, shown);
        // Three styles and four sizes give twelve cells for each row of the table. litText must
        // read the same characters from all of them, so the rules may not depend on the look.
        for (qint16 style = 0; style < 3; ++style) {
            for (qint16 size = 0; size < 4; ++size) {
                M_Degit cell;
                cell.setDegitSize(size);
                cell.setDegitStyle(style);
                cell.setZeroMode(static_cast<qint16>(zeroMode));
                cell.setFillZero(static_cast<qint16>(fillZero));
                cell.setShift(static_cast<qint16>(shift));
                cell.setValue(value);
                QVERIFY2(cell.litText() == shown,
                         qPrintable(QStringLiteral("style %1 size %2: '%3'").arg(style).arg(size).arg(cell.litText())));
                QCOMPARE(cell.Value(), value); // kept as set, not as shown
            }
        }
    }

    // A text value is a number exactly in the plain decimal form, blanks and tabs around it.
    void textThatReadsAsNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        // For texts that are no numbers the last member is a filler and is not compared. A number
        // too large for a double, full-width digits and a line end after the digit all count as
        // text.
        const struct { const char *text; bool number; double value; } rows[] = {
            {"12", true, 12}, {" 7 ", true, 7}, {"\t-3.5e2\t", true, -350}, {".5", true, 0.5}, {"5.", true, 5},
            {"+1", true, 1}, {"2E+1", true, 20}, {"1e", false, 0}, {"e5", false, 0}, {".", false, 0}, {"", false, 0},
            {"-", false, 0}, {"1 2", false, 0}, {"\xef\xbc\x91\xef\xbc\x92", false, 0} /* full-width 12 */,
            {"0x10", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"1e999", false, 0}, {" 7\n", false, 0},
        };
        for (const auto &r : rows) QTest::newRow(r.text) << QString::fromUtf8(r.text) << r.number << r.value;
    }
    void textThatReadsAsNumber()
    {
        QFETCH(QString, text);
        // The preset value cannot be mistaken for a result of the table, so a reader that reports
        // success without storing a number is caught.
        double d = -99;
        QTEST(kz::degit::readsAsNumber(QVariant(text), &d), "number");
        QFETCH(bool, number);
        if (number) QTEST(d, "value");
    }

    // Cells that look alike share one picture; any difference in look gives a picture of its own
    // and leaves the other cell's as it was.
    void alikeCellsShareOnePicture()
    {
        M_Degit a, b;
        a.setValue(120);
        b.setValue(120);
        // Equal addresses, not just equal pixels, show that both cells use one buffer. constBits
        // is needed, since bits would detach the image and give it a buffer of its own.
        QCOMPARE(a.picture().constBits(), b.picture().constBits());
        // A deep copy is needed here. A plain assignment would share the buffer, and painting over
        // it in place would change both sides of the later comparison.
        const QImage before = a.picture().copy();
        b.setDegitForeColor(0x00FF00);
        QVERIFY(b.picture() != a.picture());
        QCOMPARE(b.litText(), QStringLiteral(" 120"));
        // One property is put back before the next is changed, so each difference is tried alone
        // against the same picture of a.
        b.setDegitForeColor(a.DegitForeColor());
        b.setBackColor(0x800000);
        QVERIFY(b.picture() != a.picture());
        b.setBackColor(a.BackColor());
        b.setDegitStyle(1);
        QVERIFY(b.picture() != a.picture());
        b.setDegitStyle(a.DegitStyle());
        b.setValue(121);
        QCOMPARE(b.litText(), QStringLiteral(" 121"));
        QCOMPARE(a.picture(), before);
        QCOMPARE(a.litText(), QStringLiteral(" 120"));
    }

    // A Keta outside the range becomes 4, Shift is held to 0 up to Keta - 1, and FillZero to at
    // most Keta. ZeroMode and FillZero let negative values through. Too large a mode or size class
    // becomes 0 instead of the nearest bound.
    void clampsAndNotification()
    {
        M_Degit cell;
        QSignalSpy spy(&cell, &M_Degit::propertyChanged);
        cell.setKeta(0);
        QCOMPARE(cell.Keta(), 4);
        cell.setKeta(16);
        QCOMPARE(cell.Keta(), 4);
        cell.setShift(9);
        QCOMPARE(cell.Shift(), 3);
        cell.setShift(-2);
        QCOMPARE(cell.Shift(), 0);
        cell.setFillZero(9);
        QCOMPARE(cell.FillZero(), 4);
        cell.setFillZero(-3);
        QCOMPARE(cell.FillZero(), -3); // no lower bound
        cell.setZeroMode(7);
        QCOMPARE(cell.ZeroMode(), 0);
        cell.setZeroMode(-2);
        QCOMPARE(cell.ZeroMode(), -2);
        cell.setDegitSize(5);
        QCOMPARE(cell.DegitSize(), 0);
        // Nine setter calls give nine signals, including those whose value was brought back to a
        // bound. A listener can't take the signal as proof that the value differs.
        QCOMPARE(spy.size(), 9);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("Keta"));
        QCOMPARE(spy.last().first().toString(), QStringLiteral("DegitSize"));

        // The clamps use the Keta of the moment; a later Keta leaves them alone.
        cell.setShift(3);
        // Shift 3 was allowed under Keta 4 and stays after Keta drops to 2, although setting it
        // now would be held to 1.
        cell.setKeta(2);
        QCOMPARE(cell.Shift(), 3);
        // Size classes: width per position times Keta.
        cell.setKeta(15);
        cell.setDegitSize(1);
        QCOMPARE(cell.size(), QSize(17 * 15, 26));
        cell.setDegitSize(3);
        QCOMPARE(cell.size(), QSize(11 * 15, 15));
        QCOMPARE(cell.picture().size(), QSize(11 * 15, 15));
    }

    // The three rule setters store their values without painting. The next setter that does paint,
    // here the colour, brings them all in at once: mode 1 shows the zero, fill 2 makes it "00" and
    // shift 1 adds a blank.
    void settersThatDoNotRepaint()
    {
        M_Degit cell;
        cell.setValue(QVariant::fromValue<qint16>(0));
        const QImage before = cell.picture();
        cell.setZeroMode(1);
        cell.setShift(1);
        cell.setFillZero(2);
        QCOMPARE(cell.picture(), before);
        cell.setDegitForeColor(0x0000FF);
        QCOMPARE(cell.litText(), QStringLiteral(" 00 "));
    }

    // Lighting everything is not subject to the stored shift: with Shift 2 a normal value would
    // lose its first two digits, yet all four 8s are shown. The rules themselves come through the
    // reset unchanged.
    void resetKeepsRulesAndLightsAll()
    {
        M_Degit cell;
        cell.setShift(2);
        cell.setFillZero(3);
        cell.setValue(12);
        cell.ResetDegit(true);
        QCOMPARE(cell.litText(), QStringLiteral("8888"));
        QCOMPARE(cell.Shift(), 2);
        QCOMPARE(cell.ZeroMode(), 0);
        QCOMPARE(cell.FillZero(), 3);

        cell.ResetDegit(false);
        QCOMPARE(cell.litText(), QStringLiteral("    "));
        QCOMPARE(cell.Value(), QVariant(QString()));

        // Remembered values pass the setters' clamps again.
        cell.readProperties({{QStringLiteral("FillZero"), QVariant::fromValue<qint16>(9)}});
        // readProperties stored 9 as it came. The reset passes it through setFillZero, which
        // lowers it to 4, the cell's Keta.
        cell.ResetDegit(false);
        QCOMPARE(cell.FillZero(), 4);
    }

    // Samples the picture at the centre of every segment, so both the lit and the dim pattern are
    // checked without comparing whole glyph shapes.
    void digitsStandOverTheDimPattern()
    {
        M_Degit cell;
        cell.setDegitStyle(1);
        cell.setValue(QVariant::fromValue<qint16>(5));
        const QImage &img = cell.picture();
        QCOMPARE(img.size(), QSize(52, 20));
        // Dim 8s in the first three positions, the 5 lit in the last, its unlit segments dim.
        for (int p = 0; p < 4; ++p) {
            // Each position is 13 pixels wide, four of them filling the 52, and the glyph box
            // starts one pixel above the picture.
            const QRectF box(13 * p, -1, 13, 20);
            for (int s = 0; s < 7; ++s) {
                const QPointF c = kz::degit::segmentCentre(box, s, 1, true);
                const QColor got = img.pixelColor(int(c.x()), int(c.y()));
                // Bit s of segmentsOf stands for segment s. Just the last position can be lit,
                // since the value 5 has three blanks before it.
                const bool lit = p == 3 && (kz::degit::segmentsOf(QLatin1Char('5')) & (1 << s));
                QCOMPARE(got, kz::fromBgr(lit ? 0x72D2F8 : 0x969696));
            }
        }
        // Between the glyphs the background shows.
        QCOMPARE(img.pixelColor(0, 10), kz::fromBgr(0x808080));
        QCOMPARE(img.pixelColor(12, 0), kz::fromBgr(0x808080));
    }

    // The dialog writes through references straight to the cell's values, past the setters. That
    // is why 7, 9 and -2 stay unclamped and no signal is sent, and it happens although the dialog
    // returned 0.
    void setDialogTakesValuesBackUnclamped()
    {
        M_Degit cell;
        cell.setValue(QVariant::fromValue<qint16>(5));
        QCOMPARE(cell.litText(), QStringLiteral("   5"));
        int seenKeta = -1;
        kztest::FakeDialogs dialogs;
        dialogs.dlg100 = [&](qint16 keta, qint16 &zm, qint16 &sh, qint16 &fz) {
            seenKeta = keta;
            zm = 7;
            sh = 9;
            fz = -2;
            return 0;
        };
        QSignalSpy spy(&cell, &M_Degit::propertyChanged);
        const qint32 result = cell.ShowSetDlg(dialogs);
        QCOMPARE(result, 0);
        QCOMPARE(seenKeta, 4);
        QCOMPARE(cell.ZeroMode(), 7);
        QCOMPARE(cell.Shift(), 9);
        QCOMPARE(cell.FillZero(), -2);
        QCOMPARE(spy.size(), 0);
        // Repainted: nine spaces after the 5 push it out of the cell.
        QCOMPARE(cell.litText(), QStringLiteral("    "));
    }

    void doubleClickSignal()
    {
        M_Degit cell;
        QSignalSpy spy(&cell, &M_Degit::DblClick);
        QTest::mouseDClick(&cell, Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
    }

    // A property is written just when it differs from its default, so a fresh cell writes nothing
    // and reading an absent key has to mean the default.
    void persistedProperties()
    {
        M_Degit fresh;
        QVERIFY(fresh.writeProperties().isEmpty());

        M_Degit cell;
        cell.setDegitForeColor(0x0000FF);
        cell.setKeta(6);
        cell.setShift(2);
        cell.setValue(QVariant());
        cell.setUserSet(false);
        cell.setBackColor(0x101010);
        const Props props = cell.writeProperties();
        QStringList keys;
        for (const auto &kv : props) keys << kv.first;
        // The order is that of the writer, not of the setter calls: Shift comes before Keta
        // although it was set later. Even the invalid Value is written, because it is not the
        // default.
        QCOMPARE(keys, (QStringList{"DegitForeColor", "Shift", "Keta", "Value", "UserSet", "BackColor"}));

        M_Degit copy;
        const QSize size = copy.size();
        const QImage picture = copy.picture();
        copy.readProperties(props);
        QCOMPARE(copy.DegitForeColor(), 0x0000FFu);
        QCOMPARE(copy.Keta(), 6);
        QCOMPARE(copy.Shift(), 2);
        QVERIFY(!copy.Value().isValid());
        QCOMPARE(copy.UserSet(), false);
        QCOMPARE(copy.BackColor(), 0x101010u);
        QCOMPARE(copy.size(), size);          // no resize
        QCOMPARE(copy.picture(), picture);    // no repaint

        // Reading stores out-of-range values as they are.
        copy.readProperties({{QStringLiteral("Keta"), QVariant::fromValue<qint16>(20)},
                             {QStringLiteral("ZeroMode"), QVariant::fromValue<qint16>(9)}});
        QCOMPARE(copy.Keta(), 20);
        QCOMPARE(copy.ZeroMode(), 9);
        QCOMPARE(copy.DegitForeColor(), 0x72D2F8u); // absent keys take the default
    }
};

// ---------------------------------------------------------------------------------------------
namespace {

// The outline rendering a unit falls back to: black on white, 16 pixels, no smoothing.
QImage refGlyph(const QString &family, const QString &text, int dx = 0, int dy = 0, bool bold = false)
{
    // The cell is 16 by 16 dots, as stamp expects. Dots that dx and dy push outside it are clipped
    // by the painter.
    QImage w(16, 16, QImage::Format_RGB32);
    w.fill(Qt::white);
    QFont f(family);
    f.setPixelSize(16);
    f.setBold(bold);
    // Smoothing would give grey pixels, and stamp takes pure black as a dot and ignores the rest.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    f.setHintingPreference(QFont::PreferFullHinting);
    QPainter p(&w);
    p.setFont(f);
    p.setPen(Qt::black);
    // drawText takes the baseline as its y position. Adding the ascent makes dy the offset of the
    // line's top instead.
    p.drawText(dx, dy + QFontMetrics(f).ascent(), text);
    return w;
}

// The Shinonome 16-dot faces read straight through FreeType, apart from the program's reader.
FT_Face shinonome(const std::string &file)
{
    // The library is opened on first use and kept for the whole run, since the cached faces belong
    // to it.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    static std::map<std::string, FT_Face> faces;
    auto it = faces.find(file);
    // A face that could not be opened is cached as null, so it is not tried again. Callers have to
    // handle null themselves, as dotGlyphs does.
    if (it != faces.end()) return it->second;
    FT_Face f = nullptr;
    const std::string path = "/usr/share/fonts/X11/misc/" + file + ".pcf.gz";
    if (FT_New_Face(lib, path.c_str(), 0, &f) != 0) f = nullptr;
    // FreeType chooses a charmap by itself just when it finds a Unicode one. A face coded in JIS
    // can come without a choice, and looking up a character would then find nothing.
    if (f && !f->charmap && f->num_charmaps > 0) FT_Set_Charmap(f, f->charmaps[0]);
    // A bitmap face has fixed sizes. One must be selected before a glyph can be loaded or the
    // ascender read from the size metrics.
    if (f) FT_Select_Size(f, 0);
    return faces[file] = f;
}

// One glyph to fetch. The file is the face's name without folder or ending, and it decides how the
// code is read: 0x3158 for 駅 in a full-width face, 0x41 for A in a half-width one.
struct DotRef {
    std::string file;
    uint code; // JIS X 0208 row << 8 | cell, or the JIS X 0201 byte
};

// The glyphs side by side from (dx, dy), each cell's top row at the font's ascent line.
QImage dotGlyphs(const QList<DotRef> &glyphs, int dx = 0, int dy = 0)
{
    QImage w(16, 16, QImage::Format_RGB32);
    w.fill(Qt::white);
    int left = dx;
    for (const DotRef &g : glyphs) {
        FT_Face f = shinonome(g.file);
        // Stops the run when a font or a glyph is missing. A blank reference would otherwise look
        // like an ordinary mismatch, or match a strip that drew nothing.
        if (!f) qFatal("font %s missing", g.file.c_str());
        const FT_UInt index = FT_Get_Char_Index(f, g.code);
        if (index == 0 || FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            qFatal("%s has no glyph %x", g.file.c_str(), g.code);
        const FT_Bitmap &bm = f->glyph->bitmap;
        // The ascender is in 1/64 pixel, hence the shift by 6. bitmap_top is the distance from the
        // baseline up to the first row, so the difference puts all glyphs on one baseline.
        const int top = dy + static_cast<int>(f->size->metrics.ascender >> 6) - f->glyph->bitmap_top;
        for (int r = 0; r < static_cast<int>(bm.rows); ++r)
            for (int c = 0; c < static_cast<int>(bm.width); ++c) {
                const QPoint p(left + f->glyph->bitmap_left + c, top + r);
                // The bitmap has one bit for a dot, the leftmost in the highest bit, and rows are
                // pitch bytes apart. Column 10 is byte 1 with mask 0x20. Dots that fall outside
                // the cell after an offset are dropped.
                if ((bm.buffer[r * bm.pitch + c / 8] & (0x80 >> (c % 8))) && w.rect().contains(p))
                    w.setPixel(p, qRgb(0, 0, 0));
            }
        // Moves on by the glyph's own advance, which puts the two half-width glyphs of a pair next
        // to each other in one cell.
        left += static_cast<int>(f->glyph->advance.x >> 6);
    }
    return w;
}

// The 16-dot glyphs of a unit, found through glibc's EUC-JP (Microsoft variant): its two-byte
// codes are the JIS X 0208 codes plus 0x8080, SS2 (0x8E) leads a half-width kana.
QImage dotRef(const QString &text, bool mincho = false, bool bold = false, int dx = 0, int dy = 0)
{
    const QByteArray utf8 = text.toUtf8();
    // Room enough in any case: a character takes at least one byte in UTF-8 and at most three in
    // this encoding.
    QByteArray euc(utf8.size() * 3 + 4, '\0');
    iconv_t cd = iconv_open("EUC-JP-MS", "UTF-8");
    char *in = const_cast<char *>(utf8.constData()), *out = euc.data();
    size_t inLeft = utf8.size(), outLeft = euc.size();
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) qFatal("no EUC-JP form");
    iconv_close(cd);
    // iconv has moved out to the end of what it wrote, so the distance from the start is the
    // length.
    euc.truncate(out - euc.data());
    // The name is put together from style and weight: Mincho and bold give "shnmk16minb". The
    // half-width faces have just a bold form, so mincho has no effect on them.
    const std::string full = std::string(mincho ? "shnmk16min" : "shnmk16") + (bold ? "b" : "");
    const std::string half = bold ? "shnm8x16rb" : "shnm8x16r";
    QList<DotRef> glyphs;
    // A lead byte of 0x8E or from 0xA1 up takes a second byte, hence the extra step of i. 駅 is B1
    // D8, and 0xB1D8 - 0x8080 gives 0x3158. A half-width kana keeps its byte as the code.
    for (qsizetype i = 0; i < euc.size(); ++i) {
        const uint b = static_cast<quint8>(euc[i]);
        if (b == 0x8E) glyphs.append({half, static_cast<quint8>(euc[++i])});
        else if (b >= 0xA1) glyphs.append({full, ((b << 8) | static_cast<quint8>(euc[i + 1])) - 0x8080}), ++i;
        else glyphs.append({half, b});
    }
    return dotGlyphs(glyphs, dx, dy);
}

// Puts a glyph's black pixels into a strip image at a 2-pixel pitch.
void stamp(QImage &strip, const QImage &glyph, int x, int y, QRgb fore, bool transpose = false)
{
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            if ((glyph.pixel(i, j) & 0xFFFFFF) == 0) {
                // A dot is one pixel and its neighbours lie two pixels away, so 16 dots fill 32
                // pixels. Transposing swaps the axes: dot (3, 10) lands at x + 20, y + 6.
                const int sx = x + 2 * (transpose ? j : i), sy = y + 2 * (transpose ? i : j);
                if (strip.rect().contains(sx, sy)) strip.setPixel(sx, sy, fore);
            }
}

// QImage's comparison asks for equal size and format as well as equal pixels, so the reference has
// to be 37 pixels wide and RGB32 like the strip's picture.
QImage blankStrip(int height, quint32 back)
{
    QImage img(37, height, QImage::Format_RGB32);
    img.fill(kz::fromBgr(back));
    return img;
}

// The tests use this to make sure that their reference has dots at all. Two empty pictures would
// be equal and prove nothing.
int litCount(const QImage &img, quint32 fore)
{
    int n = 0;
    const QRgb f = kz::fromBgr(fore).rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == f;
    return n;
}

} // namespace

class TestChimei : public QObject {
    Q_OBJECT
private slots:
    // A unit is 32 pixels high and the window 192, so one unit stands at (192 - 32) / 2 = 80. Two
    // units lie 64 apart in mode 2 and 96 in mode 0, five lie 38 apart with 4 left at both ends,
    // and six fill the window exactly. Seven need 224 and scroll.
    void placement_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<int>("height");
        QTest::newRow("1") << "駅" << 2 << QStringList{"駅"} << QList<int>{80} << 192;
        QTest::newRow("2 close") << "本町" << 2 << QStringList{"本", "町"} << QList<int>{48, 112} << 192;
        QTest::newRow("2 wide") << "本町" << 0 << QStringList{"本", "町"} << QList<int>{32, 128} << 192;
        QTest::newRow("3 with half-width") << "NHK前" << 2 << QStringList{"NH", "K", "前"} << QList<int>{16, 80, 144} << 192;
        QTest::newRow("5") << "系統選別中" << 2 << QStringList{"系", "統", "選", "別", "中"}
                           << QList<int>{4, 42, 80, 118, 156} << 192;
        QTest::newRow("5 with a digit") << "高砂5丁目" << 2 << QStringList{"高", "砂", "5", "丁", "目"}
                                        << QList<int>{4, 42, 80, 118, 156} << 192;
        QTest::newRow("6") << "市役所前通" << 2 << QStringList{"市", "役", "所", "前", "通"}
                           << QList<int>{4, 42, 80, 118, 156} << 192;
        QTest::newRow("6 units") << "中央公園東口" << 2 << QStringList{"中", "央", "公", "園", "東", "口"}
                                 << QList<int>{0, 32, 64, 96, 128, 160} << 192;
        QTest::newRow("7 scrolls") << "総合運動公園前" << 2 << QStringList{"総", "合", "運", "動", "公", "園", "前"}
                                   << QList<int>{0, 32, 64, 96, 128, 160, 192} << 224;
    }

    // The whole strip, dot by dot, against the 16-dot glyphs of the units at their places.
    void placement()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(QStringList, units);
        QFETCH(QList<int>, tops);
        QFETCH(int, height);
        ChimeiCtl_B strip;
        strip.setMode(static_cast<qint16>(mode));
        strip.SetChimei(name);
        QCOMPARE(ChimeiCtl_B::units(name), units);
        QImage expected = blankStrip(height, strip.BackColor());
        for (int i = 0; i < units.size(); ++i)
            stamp(expected, dotRef(units[i]), 2, tops[i], kz::fromBgr(strip.ForeColor()).rgb());
        QCOMPARE(strip.strip().size(), expected.size());
        QVERIFY(litCount(expected, strip.ForeColor()) > 20 * units.size());
        QVERIFY(strip.strip() == expected);
        QCOMPARE(strip.isScrolling(), units.size() >= 7);
        // A scrolling strip starts just below the window and enters from there; one that fits lies
        // at 0 and stays.
        QCOMPARE(strip.stripTop(), units.size() >= 7 ? strip.windowHeight() : 0);
    }

    // Two half-width characters in a row share a unit. One that is left over before a full-width
    // character, or at the end, gets a unit of its own.
    void units_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("digit among kanji") << "高砂5丁目" << QStringList{"高", "砂", "5", "丁", "目"};
        QTest::newRow("half-width pairs") << "NHK前" << QStringList{"NH", "K", "前"};
        QTest::newRow("even half-width") << "ABCD" << QStringList{"AB", "CD"};
        QTest::newRow("half-width kana") << "ｶﾀｶﾅ駅" << QStringList{"ｶﾀ", "ｶﾅ", "駅"};
        QTest::newRow("kanji then half-width") << "第2" << QStringList{"第", "2"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void units()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, units);
        QCOMPARE(ChimeiCtl_B::units(text), units);
    }

    // Characters that look different in vertical writing. The offsets are in dots, so 10 and -10
    // move a full stop 20 pixels right and 20 up on the strip.
    void specialCharacters_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("fontMode");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("transpose");
        QTest::addColumn<bool>("outline"); // drawn from the outline font, the 16-dot fonts lacking it
        // 丨 is in CP932's IBM extension only, not in JIS X 0208.
        QTest::newRow("long vowel upright stroke") << "ー" << 0 << "丨" << 0 << 0 << false << true;
        QTest::newRow("bracket transposed") << "（" << 0 << "（" << 0 << 0 << true << false;
        QTest::newRow("arrow transposed") << "→" << 0 << "→" << 0 << 0 << true << false;
        QTest::newRow("full stop upper right") << "。" << 0 << "。" << 10 << -10 << false << false;
        QTest::newRow("comma upper right") << "、" << 0 << "、" << 10 << -10 << false << false;
        QTest::newRow("申 moved in mode 0") << "申" << 0 << "申" << 1 << 0 << false << false;
        // The one-dot move goes with the Gothic kanji of modes 0 and 2. Mode 1 draws them in
        // Mincho and leaves 山 where it is.
        QTest::newRow("山 moved in mode 2") << "山" << 2 << "山" << 1 << 0 << false << false;
        QTest::newRow("山 in place in mode 1") << "山" << 1 << "山" << 0 << 0 << false << false;
    }

    void specialCharacters()
    {
        QFETCH(QString, unit);
        QFETCH(int, fontMode);
        QFETCH(QString, drawn);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, transpose);
        QFETCH(bool, outline);
        ChimeiCtl_B strip;
        strip.setFontMode(static_cast<qint16>(fontMode));
        strip.SetChimei(unit);
        // The font is chosen for the character drawn, not for the one given, which matters where ー
        // is replaced by 丨.
        const QString family = ChimeiCtl_B::fontFamilyFor(drawn, static_cast<qint16>(fontMode));
        const QImage glyph = outline ? refGlyph(family, drawn, dx, dy) : dotRef(drawn, family == kz::kFontMincho, false, dx, dy);
        QImage expected = blankStrip(192, strip.BackColor());
        stamp(expected, glyph, 2, 80, kz::fromBgr(strip.ForeColor()).rgb(), transpose);
        QVERIFY(litCount(expected, strip.ForeColor()) >= 4); // the 16-dot 、 has four dots
        QVERIFY(strip.strip() == expected);
    }

    void specialShapes()
    {
        // The stroke stands upright, the bracket opens downward, the full stop sits top right.
        auto bounds = [](const QImage &img, quint32 fore) {
            QRect r;
            const QRgb f = kz::fromBgr(fore).rgb();
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixel(x, y) == f) r |= QRect(x, y, 1, 1);
            return r;
        };
        ChimeiCtl_B strip;
        strip.SetChimei(QStringLiteral("ー"));
        QRect r = bounds(strip.strip(), strip.ForeColor());
        QVERIFY2(r.height() > 3 * r.width(), "ー is drawn as a vertical stroke");
        strip.SetChimei(QStringLiteral("（"));
        r = bounds(strip.strip(), strip.ForeColor());
        QVERIFY2(r.width() > 2 * r.height(), "（ lies across the strip");
        strip.SetChimei(QStringLiteral("。"));
        r = bounds(strip.strip(), strip.ForeColor());
        // The cell starts at x = 2 and y = 80 and is 32 wide and high. Being right of 18 and above
        // 96 puts the full stop in the upper right quarter.
        QVERIFY(r.left() >= 2 + 16 && r.bottom() < 80 + 16);

        QString unit = QStringLiteral("ー");
        // DrawDot16 takes the unit by reference and changes it to the character it really drew, so
        // a caller that needs the original has to keep a copy.
        strip.DrawDot16(2, 0, unit);
        QCOMPARE(unit, QStringLiteral("丨"));
    }

    // In these rows mode 2 has kanji and single-byte text in Gothic and the rest in Mincho, mode 3
    // turns that round, and mode 4 keeps Gothic for full-width letters and digits. A mode outside
    // the known ones falls back to Gothic.
    void fontRules_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("fontMode");
        QTest::addColumn<bool>("gothic");
        QTest::newRow("0 kana") << "か" << 0 << true;
        QTest::newRow("1 kanji") << "漢" << 1 << false;
        QTest::newRow("2 kanji") << "漢" << 2 << true;
        QTest::newRow("2 kana") << "か" << 2 << false;
        QTest::newRow("2 full-width A") << "Ａ" << 2 << false;
        QTest::newRow("2 single-byte") << "AB" << 2 << true;
        QTest::newRow("3 kanji") << "漢" << 3 << false;
        QTest::newRow("3 kana") << "か" << 3 << true;
        QTest::newRow("3 single-byte") << "5" << 3 << false;
        QTest::newRow("4 full-width A") << "Ａ" << 4 << true;
        QTest::newRow("4 full-width 1") << "１" << 4 << true;
        QTest::newRow("4 full-width z") << "ｚ" << 4 << true;
        QTest::newRow("4 kana") << "か" << 4 << false;
        QTest::newRow("4 single-byte") << "A" << 4 << false;
        QTest::newRow("other mode") << "か" << 9 << true;
    }

    void fontRules()
    {
        QFETCH(QString, unit);
        QFETCH(int, fontMode);
        QFETCH(bool, gothic);
        QCOMPARE(ChimeiCtl_B::fontFamilyFor(unit, static_cast<qint16>(fontMode)), gothic ? kz::kFontGothic : kz::kFontMincho);
    }

    // The two units are placed 64 pixels apart at 48 and 112, as placement has it for mode 2, and
    // are compared with references from two different faces.
    void fontModeChangesTheDots()
    {
        // FontMode 2: the kanji in Gothic, the kana in Mincho.
        ChimeiCtl_B strip;
        strip.setFontMode(2);
        strip.SetChimei(QStringLiteral("漢か"));
        const QRgb fore = kz::fromBgr(strip.ForeColor()).rgb();
        QImage expected = blankStrip(192, strip.BackColor());
        stamp(expected, dotRef(QStringLiteral("漢")), 2, 48, fore);
        stamp(expected, dotRef(QStringLiteral("か"), true), 2, 112, fore);
        QVERIFY(strip.strip() == expected);
        // A second reference with both units in Gothic. It has to differ from the first, or the
        // match above could not tell which font the kana came from.
        QImage gothicKana = blankStrip(192, strip.BackColor());
        stamp(gothicKana, dotRef(QStringLiteral("漢")), 2, 48, fore);
        stamp(gothicKana, dotRef(QStringLiteral("か")), 2, 112, fore);
        QVERIFY2(gothicKana != expected, "the two fonts give different dots");

        strip.setFontBold(true);
        strip.SetChimei(QStringLiteral("漢"));
        QImage bold = blankStrip(192, strip.BackColor());
        stamp(bold, dotRef(QStringLiteral("漢"), false, true), 2, 80, fore);
        QVERIFY(strip.strip() == bold);
    }

    // Time is fed in by hand, so the result does not depend on the machine. advanceScroll splits
    // one call between what is left of the pause and the movement after it.
    void longNameScrollsAfterThePause()
    {
        ChimeiCtl_B strip;
        strip.setScrollStartWait(1500);
        strip.setSpeed(200); // one pixel a pass, two pixels a millisecond
        strip.SetChimei(QStringLiteral("総合運動公園前"));
        QVERIFY(strip.isScrolling());
        QCOMPARE(strip.strip().height(), 224);
        QCOMPARE(strip.stripTop(), 192);
        strip.advanceScroll(1499);
        QCOMPARE(strip.stripTop(), 192);
        // 1 ms completes the pause of 1500 and the other 10 ms move the strip by 2 pixels each, 20
        // in all.
        strip.advanceScroll(11);
        QCOMPARE(strip.stripTop(), 192 - 20);
        // Out of sight once its bottom is a window height above the top: -192 - 224 = -416.
        strip.advanceScroll(293);
        QCOMPARE(strip.stripTop(), 192 - 20 - 586);
        // 293 ms took the strip to 192 - 606 = -414. One more millisecond brings it to -416, where
        // the pass is over and the strip goes back to its start.
        strip.advanceScroll(1);
        QCOMPARE(strip.stripTop(), 192);
        strip.advanceScroll(1400); // the pause again before the next pass
        QCOMPARE(strip.stripTop(), 192);
        strip.advanceScroll(150);
        QCOMPARE(strip.stripTop(), 192 - 100); // 100 ms of pause left, then 50 ms of passes
        QVERIFY(strip.isScrolling());
    }

    // The position keeps its fraction between calls; rounding it each time would leave a slow
    // strip standing still. What is shown drops the fraction of the distance: half a pixel gives
    // 192, 20.5 pixels give 172.
    void slowSpeedStepsInFractions()
    {
        ChimeiCtl_B strip;
        strip.setScrollStartWait(0);
        strip.setSpeed(5); // 1/40 pixel a pass
        strip.SetChimei(QStringLiteral("総合運動公園前停留所"));
        strip.advanceScroll(10); // 20 passes: half a pixel
        QCOMPARE(strip.stripTop(), 192);
        strip.advanceScroll(400); // 820 passes in all: 20.5 pixels
        QCOMPARE(strip.stripTop(), 192 - 20);
    }

    // The speed is raised while scrolling, not in the setter: the spy is connected after SetChimei
    // and still sees the change. With 0 the strip would stay where it is for ever.
    void speedZeroRaisedToOne()
    {
        ChimeiCtl_B strip;
        strip.setSpeed(0);
        strip.setScrollStartWait(100);
        strip.SetChimei(QStringLiteral("総合運動公園前"));
        QSignalSpy spy(&strip, &ChimeiCtl_B::propertyChanged);
        strip.advanceScroll(100);
        QCOMPARE(strip.Speed(), 1);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("Speed"));
    }

    // A name of 32,767 units (a 65,534-byte stop name) is drawn only around what the window shows,
    // and every part of it still shows its own dots as it scrolls by.
    void veryLongNameDrawsWhatTheWindowShows()
    {
        const QString cycle = QStringLiteral("駅前横浜都系統口国");
        QString name;
        while (name.size() < 32767) name += cycle;
        name.truncate(32767);
        ChimeiCtl_B strip;
        strip.setScrollStartWait(0);
        strip.setSpeed(200); // two pixels a millisecond
        QElapsedTimer t;
        t.start();
        strip.SetChimei(name);
        QVERIFY(strip.isScrolling());
        QCOMPARE(strip.stripHeight(), 32 * 32767);
        // The picture may hold 64 units at most, though the strip as a whole counts over a million
        // pixels in height. stripHeight gives the whole, strip() just the drawn band.
        QVERIFY(strip.strip().height() <= 32 * 64);
        for (int unit : {0, 1000, 20000, 32760}) {
            // Bring the unit to the window's top, then let the widget paint.
            const double ms = (strip.stripTop() + 32.0 * unit) / 2.0;
            strip.advanceScroll(ms);
            QCOMPARE(strip.stripTop(), -32 * unit);
            // Painting is what moves the drawn band to the new place, and grab forces it without
            // showing the widget. The band's top may be read after that and not before.
            strip.grab();
            const int at = 32 * unit - strip.stripBandTop();
            QVERIFY(at >= 0 && at + 32 <= strip.strip().height());
            // The same unit in a name drawn whole.
            ChimeiCtl_B reference;
            // Seven units are the shortest name laid out from the top without gaps, so the wanted
            // unit is at row 0. 32760 is also the last start from which seven units are left.
            reference.SetChimei(name.mid(unit, 7));
            QCOMPARE(strip.strip().copy(0, at, 37, 32), reference.strip().copy(0, 0, 37, 32));
        }
    }

    // A new name drops the scroll's state completely. Time that passes afterwards must not move
    // the short name, and an empty name must also wipe the dots of the old one.
    void newNameEndsTheScroll()
    {
        ChimeiCtl_B strip;
        strip.setScrollStartWait(0);
        strip.setSpeed(200);
        strip.SetChimei(QStringLiteral("総合運動公園前"));
        strip.advanceScroll(30);
        QVERIFY(strip.stripTop() < 192);
        strip.SetChimei(QStringLiteral("本町"));
        QVERIFY(!strip.isScrolling());
        QCOMPARE(strip.stripTop(), 0);
        QCOMPARE(strip.strip().height(), 192);
        strip.advanceScroll(5000);
        QCOMPARE(strip.stripTop(), 0);

        strip.SetChimei(QStringLiteral("総合運動公園前"));
        strip.advanceScroll(30);
        strip.SetChimei(QString());
        QVERIFY(!strip.isScrolling());
        QCOMPARE(strip.stripTop(), 0);
        QCOMPARE(litCount(strip.strip(), strip.ForeColor()), 0);
    }

    // The scroll runs from its timer at a speed measured on the clock.
    void timerDrivesTheScroll()
    {
        ChimeiCtl_B strip;
        strip.setScrollStartWait(0);
        strip.setSpeed(10); // 0.1 pixel a millisecond
        QElapsedTimer clock;
        clock.start();
        strip.SetChimei(QStringLiteral("総合運動公園前停留所"));
        QTest::qWait(600);
        // Measured with a clock, since qWait may take longer than asked. At 0.1 pixel a
        // millisecond 600 ms give about 60 pixels, and the tolerance of 8 pixels allows for 80 ms
        // of timer delay.
        const double expected = 192 - clock.elapsed() * 0.1;
        QVERIFY2(std::abs(strip.stripTop() - expected) <= 8,
                 qPrintable(QStringLiteral("top %1, expected about %2").arg(strip.stripTop()).arg(expected)));
    }

    // The rows cover both halves of the lead byte range, both alphabets and every face: full-width
    // plain, Mincho and bold, and half-width. A lone half-width character is drawn in the left
    // half of its cell.
    void dotFontGlyphs_data()
    {
        // Codes from the JIS X 0208 / X 0201 tables, so the strip's own code mapping is checked too.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fontMode");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QList<uint>>("codes");
        QTest::newRow("駅") << "駅" << 0 << false << "shnmk16" << QList<uint>{0x3158};
        QTest::newRow("横") << "横" << 0 << false << "shnmk16" << QList<uint>{0x3223};
        QTest::newRow("都") << "都" << 0 << false << "shnmk16" << QList<uint>{0x4554};
        QTest::newRow("系") << "系" << 0 << false << "shnmk16" << QList<uint>{0x374F};
        QTest::newRow("統") << "統" << 0 << false << "shnmk16" << QList<uint>{0x457D};
        QTest::newRow("lead byte E0 濱") << "濱" << 0 << false << "shnmk16" << QList<uint>{0x5F40};
        QTest::newRow("last row 熙") << "熙" << 0 << false << "shnmk16" << QList<uint>{0x7426};
        QTest::newRow("hiragana あ") << "あ" << 0 << false << "shnmk16" << QList<uint>{0x2422};
        QTest::newRow("katakana ア") << "ア" << 0 << false << "shnmk16" << QList<uint>{0x2522};
        QTest::newRow("full-width Ａ") << "Ａ" << 0 << false << "shnmk16" << QList<uint>{0x2341};
        QTest::newRow("half-width pair") << "AB" << 0 << false << "shnm8x16r" << QList<uint>{0x41, 0x42};
        QTest::newRow("lone half-width kana left") << "ｱ" << 0 << false << "shnm8x16r" << QList<uint>{0xB1};
        QTest::newRow("half-width kana pair") << "ｶﾅ" << 0 << false << "shnm8x16r" << QList<uint>{0xB6, 0xC5};
        QTest::newRow("Mincho 駅") << "駅" << 1 << false << "shnmk16min" << QList<uint>{0x3158};
        QTest::newRow("Mincho あ") << "あ" << 1 << false << "shnmk16min" << QList<uint>{0x2422};
        QTest::newRow("bold 駅") << "駅" << 0 << true << "shnmk16b" << QList<uint>{0x3158};
        QTest::newRow("Mincho bold 駅") << "駅" << 1 << true << "shnmk16minb" << QList<uint>{0x3158};
        QTest::newRow("bold half-width pair") << "AB" << 0 << true << "shnm8x16rb" << QList<uint>{0x41, 0x42};
        // The family has no half-width Mincho.
        QTest::newRow("Mincho half-width stays Gothic") << "AB" << 1 << false << "shnm8x16r" << QList<uint>{0x41, 0x42};
    }

    // A one-unit name lights exactly the font's own dots, not the outline font's.
    void dotFontGlyphs()
    {
        QFETCH(QString, name);
        QFETCH(int, fontMode);
        QFETCH(bool, bold);
        QFETCH(QString, face);
        QFETCH(QList<uint>, codes);
        ChimeiCtl_B strip;
        strip.setFontMode(static_cast<qint16>(fontMode));
        strip.setFontBold(bold);
        strip.SetChimei(name);
        QList<DotRef> glyphs;
        for (uint c : codes) glyphs.append({face.toStdString(), c});
        const QImage glyph = dotGlyphs(glyphs);
        const QRgb fore = kz::fromBgr(strip.ForeColor()).rgb();
        QImage expected = blankStrip(192, strip.BackColor());
        stamp(expected, glyph, 2, 80, fore);
        QVERIFY(litCount(expected, strip.ForeColor()) > 8);
        QVERIFY(strip.strip() == expected);
        // The same name in the outline font has to look different. Otherwise the match above would
        // not show that the bitmap font was used.
        QImage outline = blankStrip(192, strip.BackColor());
        stamp(outline, refGlyph(ChimeiCtl_B::fontFamilyFor(name, static_cast<qint16>(fontMode)), name, 0, 0, bold), 2, 80, fore);
        QVERIFY2(strip.strip() != outline, "the dots are not the outline font's");
    }

    void boldAndMinchoDiffer()
    {
        // The four full-width faces and the two half-width ones each give their own dots.
        auto draw = [](const QString &name, qint16 fontMode, bool bold) {
            ChimeiCtl_B strip;
            strip.setFontMode(fontMode);
            strip.setFontBold(bold);
            strip.SetChimei(name);
            return strip.strip();
        };
        const QList<QImage> kanji{draw(QStringLiteral("駅"), 0, false), draw(QStringLiteral("駅"), 0, true),
                                  draw(QStringLiteral("駅"), 1, false), draw(QStringLiteral("駅"), 1, true)};
        // Compares each of the four pictures with every later one, six pairs in all, so that two
        // faces falling back to the same file are found.
        for (int i = 0; i < kanji.size(); ++i)
            for (int j = i + 1; j < kanji.size(); ++j) QVERIFY2(kanji[i] != kanji[j], qPrintable(QStringLiteral("faces %1 and %2").arg(i).arg(j)));
        QVERIFY(draw(QStringLiteral("AB"), 0, false) != draw(QStringLiteral("AB"), 0, true));
    }

    void outlineFallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("jis"); // its JIS X 0208 row/cell code, 0 if it has none
        QTest::newRow("NEC special ①") << "①" << 0x2D21u;
        QTest::newRow("IBM extension 髙") << "髙" << 0u;
        // A alone is in the bitmap font, but its partner is not. The whole unit then goes to the
        // outline font, so one cell does not mix two fonts.
        QTest::newRow("half-width pair, one not in CP932") << "A€" << 0u;
    }

    // A unit the 16-dot fonts cannot draw whole comes from the outline font.
    void outlineFallback()
    {
        QFETCH(QString, name);
        QFETCH(uint, jis);
        // Checks the row's own condition: if the installed font had this glyph, the test would not
        // reach the fallback. Without a JIS code there is nothing to look up.
        if (jis != 0) QCOMPARE(FT_Get_Char_Index(shinonome("shnmk16"), jis), 0u);
        ChimeiCtl_B strip;
        strip.SetChimei(name);
        QImage expected = blankStrip(192, strip.BackColor());
        stamp(expected, refGlyph(kz::kFontGothic, name), 2, 80, kz::fromBgr(strip.ForeColor()).rgb());
        QVERIFY(litCount(expected, strip.ForeColor()) > 8);
        QVERIFY(strip.strip() == expected);
    }

    // A lead byte covers two JIS rows: trail bytes up to 9E belong to the odd one, those from 9F
    // to the even one. For 0x889F, (0x88 - 0x81) * 2 + 0x21 is 0x2F, plus 1 for the even row, and
    // 0x9F - 0x7E is 0x21, giving 0x3021. Codes without a JIS place give 0.
    void sjisToJis_data()
    {
        QTest::addColumn<uint>("sjis");
        QTest::addColumn<uint>("jis");
        QTest::newRow("first code") << 0x8140u << 0x2121u;
        QTest::newRow("odd row end") << 0x819Eu << 0x217Eu;
        QTest::newRow("even row start") << 0x819Fu << 0x2221u;
        QTest::newRow("trail byte after 7F") << 0x8180u << 0x2160u;
        QTest::newRow("first kanji") << 0x889Fu << 0x3021u;
        QTest::newRow("last code before E0") << 0x9FFCu << 0x5E7Eu;
        QTest::newRow("lead byte E0") << 0xE040u << 0x5F21u;
        QTest::newRow("last JIS row") << 0xEFFCu << 0x7E7Eu;
        QTest::newRow("user-defined area") << 0xF040u << 0u;
        QTest::newRow("IBM extension") << 0xFBFCu << 0u;
        QTest::newRow("trail byte 7F") << 0x817Fu << 0u;
        QTest::newRow("not a lead byte") << 0xA0A1u << 0u;
    }

    void sjisToJis()
    {
        QFETCH(uint, sjis);
        QFETCH(uint, jis);
        QCOMPARE(uint(kz::DotFont16::sjisToJis(static_cast<quint16>(sjis))), jis);
    }

    // Missing files are no error: glyph and drawText report that they have nothing, which is what
    // lets the strip turn to the outline font. A failed drawText must also leave the picture
    // untouched, as the fallback draws into it.
    void missingFontFilesGiveNoGlyphs()
    {
        kz::DotFont16 none(QStringLiteral("/nonexistent/fonts"));
        kz::DotFont16 real;
        QImage work(16, 16, QImage::Format_RGB32);
        work.fill(Qt::white);
        const QImage blank = work;
        for (auto family : {kz::DotFont16::Family::Gothic, kz::DotFont16::Family::Mincho}) {
            QVERIFY(!none.glyph(0x8977, family, false)); // 駅
            QVERIFY(!none.glyph(0x41, family, true));
            QVERIFY(!none.drawText(QStringLiteral("駅"), family, false, 0, 0, work));
            QVERIFY(work == blank);
            // The same code is found with the real folder, so the failures above come from the
            // missing files and not from a wrong code.
            QVERIFY(real.glyph(0x8977, family, false));
        }
        QVERIFY(real.drawText(QStringLiteral("駅"), kz::DotFont16::Family::Gothic, false, 0, 0, work));
        QVERIFY(work == dotRef(QStringLiteral("駅")));
    }

    // Setting Appearance also resizes the window, to 185 or 195. The height of 192 at the start
    // matches neither and lasts until that setter is called.
    void properties()
    {
        ChimeiCtl_B strip;
        QVERIFY(strip.writeProperties().isEmpty());
        QCOMPARE(strip.windowHeight(), 192);
        QSignalSpy spy(&strip, &ChimeiCtl_B::propertyChanged);
        strip.setAppearance(0);
        QCOMPARE(strip.windowWidth(), 35);
        QCOMPARE(strip.windowHeight(), 185);
        strip.setAppearance(1);
        QCOMPARE(strip.windowHeight(), 195);
        strip.setForeColor(0x80C0FF);
        strip.setSpeed(300);
        strip.setFontBold(true);
        QCOMPARE(spy.size(), 5);
        const Props props = strip.writeProperties();
        QStringList keys;
        for (const auto &kv : props) keys << kv.first;
        // Appearance was changed and then set back to its default of 1, so it is not among the
        // written keys although it sent two of the five signals.
        QCOMPARE(keys, (QStringList{"ForeColor", "Speed", "FontBold"}));

        ChimeiCtl_B copy;
        copy.readProperties({{QStringLiteral("Appearance"), QVariant::fromValue<qint16>(0)},
                             {QStringLiteral("Speed"), QVariant::fromValue<qint16>(300)}});
        QCOMPARE(copy.Appearance(), 0);
        // Here Appearance 0 goes with a height of 192, which the setter would have made 185. The
        // panel's strip has this same combination.
        QCOMPARE(copy.windowHeight(), 192); // read without resizing
        QCOMPARE(copy.Speed(), 300);

        // A new background erases the drawing.
        copy.SetChimei(QStringLiteral("本町"));
        QVERIFY(litCount(copy.strip(), copy.ForeColor()) > 0);
        // The colour setter clears the picture and does not draw the name again, so SetChimei has
        // to follow if the name should stay visible.
        copy.setBackColor(0x000000);
        QCOMPARE(litCount(copy.strip(), copy.ForeColor()), 0);
        QCOMPARE(copy.strip().pixelColor(5, 5), QColor(0, 0, 0));
    }
};

// ---------------------------------------------------------------------------------------------
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function. The ports outlive the tests, and the handlers
    // stored in them capture local variables by reference, which are gone once a test returns.
    void cleanup() { m_ports.dialogs.dlg100 = nullptr; }

    // A family without a substitute comes back under its own name, so callers can pass any name
    // without asking first.
    void makersFontsStandForInstalledOnes()
    {
        QCOMPARE(kz::installedFamily(kz::kFontGothic), QStringLiteral("IPAGothic"));
        QCOMPARE(kz::installedFamily(kz::kFontPGothic), QStringLiteral("IPAPGothic"));
        QCOMPARE(kz::installedFamily(kz::kFontMincho), QStringLiteral("IPAMincho"));
        QCOMPARE(kz::installedFamily(QStringLiteral("No Such Family")), QStringLiteral("No Such Family"));
    }

    void layout()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        QCOMPARE(form.size(), QSize(635, 236));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.Degit(1)->geometry(), QRect(149, 40, 52, 20));
        QCOMPARE(form.Degit(13)->geometry(), QRect(380, 78, 52, 20));
        QCOMPARE(form.Degit(40)->geometry(), QRect(553, 189, 52, 20));
        // The label lies one pixel to the left of its cell and 15 above it, for cell 13 as for
        // cell 40. Cells go in rows of eight, so 13 is the fifth of the second row.
        QCOMPARE(form.lblSeiriNum(13)->geometry(), QRect(379, 63, 52, 16));
        QCOMPARE(form.lblSeiriNum(40)->geometry(), QRect(552, 174, 52, 16));
        // Placeholder captions of the layout: row 1 reads １..８, row 2 １１..１８, row 5 ４１..４８.
        QCOMPARE(form.lblSeiriNum(1)->text(), QStringLiteral("１"));
        QCOMPARE(form.lblSeiriNum(8)->text(), QStringLiteral("８"));
        QCOMPARE(form.lblSeiriNum(9)->text(), QStringLiteral("１１"));
        QCOMPARE(form.lblSeiriNum(40)->text(), QStringLiteral("４８"));
        QFont f = form.lblSeiriNum(7)->font();
        QCOMPARE(f.family(), kz::installedFamily(kz::kFontPGothic));
        QCOMPARE(f.pointSizeF(), 11.25);
        QVERIFY(f.bold());
        QCOMPARE(form.lblSeiriNum(7)->alignment(), Qt::AlignCenter);
        // Element 0 of these arrays exists but stays hidden; the visible cells and labels run from
        // 1 to 40. Index 41 throws instead of giving null.
        QVERIFY(form.Degit(0)->isHidden());
        QVERIFY(form.lblSeiriNum(0)->isHidden());
        QVERIFY(form.TimeDegit(0)->isHidden() && form.TimeDegit(1)->isHidden());
        QCOMPARE(form.TimeDegit(1)->geometry(), QRect(390, 2, 26, 20));
        QCOMPARE(form.ChimeiCtl()->geometry(), QRect(60, 21, 35, 192));
        QCOMPARE(form.ChimeiCtl()->ForeColor(), 0x80C0FFu);
        QCOMPARE(form.ChimeiCtl()->Appearance(), 0);
        QCOMPARE(form.ChimeiCtl()->windowHeight(), 192);
        QCOMPARE(form.Timer1()->interval(), 1000);
        QVERIFY(!form.Timer1()->isActive());
        QVERIFY(form.Picture().isNull());
        QCOMPARE(form.imgRes(0).size(), QSize(634, 235));
        QVERIFY(form.imgRes(1).isNull());
        try {
            form.Degit(41);
            QFAIL("no error for index 41");
        } catch (const kz::KzError &e) {
            QCOMPARE(e.number(), kz::err::IndexOutOfRange);
        }
    }

    void builtInBoard()
    {
        const QImage img = Form1::builtInPicture().toImage();
        QCOMPARE(img.size(), QSize(634, 235));
        QCOMPARE(img.pixelColor(6, 120), QColor(222, 231, 214));   // frame
        QCOMPARE(img.pixelColor(600, 30), QColor(0, 0, 0));        // board face
        QCOMPARE(img.pixelColor(130, 120), QColor(0, 0, 0));
        QCOMPARE(img.pixelColor(57, 100), QColor(0, 0, 0));        // strip well outline
        QCOMPARE(img.pixelColor(62, 19), QColor(128, 128, 128));   // strip well
        QCOMPARE(img.pixelColor(62, 214 - 2), QColor(128, 128, 128));
        QCOMPARE(img.pixelColor(113, 27), QColor(255, 255, 255));  // ticket tag
        // The lettering is checked by how much white lies in an area, not dot by dot, so small
        // differences in font rendering do not matter. The low thresholds just prove that
        // something is written there.
        auto whiteIn = [&](QRect r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y) == QColor(255, 255, 255);
            return n;
        };
        QVERIFY(whiteIn(QRect(27, 30, 28, 70)) > 60);   // 運賃は
        QVERIFY(whiteIn(QRect(100, 160, 36, 48)) > 40); // まで
        QCOMPARE(whiteIn(QRect(27, 150, 28, 55)), 0);
    }

    // Mode 0 numbers the labels 1 to 40 and mode 1 from 0 to 39. From mode 2 to 11 the first label
    // gets a text or nothing, and the second counts from 1 in even modes and from 2 in odd ones.
    // Padding brings numbers to two digits.
    void numbering_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pad");
        QTest::addColumn<QString>("first");
        QTest::addColumn<double>("firstSize");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        QTest::newRow("0") << 0 << 0 << "１" << 11.0 << "２" << "４０";
        QTest::newRow("0 padded") << 0 << 1 << "０１" << 11.0 << "０２" << "４０";
        QTest::newRow("1 padded") << 1 << 1 << "００" << 11.0 << "０１" << "３９";
        QTest::newRow("2") << 2 << 0 << "な し" << 10.0 << "１" << "３９";
        QTest::newRow("3") << 3 << 0 << "な し" << 10.0 << "２" << "４０";
        QTest::newRow("4") << 4 << 0 << "無 券" << 10.0 << "１" << "３９";
        QTest::newRow("5 padded") << 5 << 1 << "無 券" << 10.0 << "０２" << "４０";
        QTest::newRow("6") << 6 << 0 << "券なし" << 10.0 << "１" << "３９";
        QTest::newRow("7") << 7 << 0 << "券なし" << 10.0 << "２" << "４０";
        QTest::newRow("8") << 8 << 0 << "券無し" << 10.0 << "１" << "３９";
        QTest::newRow("9") << 9 << 0 << "券無し" << 10.0 << "２" << "４０";
        QTest::newRow("10") << 10 << 0 << "" << 10.0 << "１" << "３９";
        QTest::newRow("11") << 11 << 0 << "" << 10.0 << "２" << "４０";
        // Outside 0 to 11 the labels from 2 on keep the layout's captions, hence ４８ in the last
        // one. The first label is still written, blank at 10 points above the range and １ at 11
        // points below it.
        QTest::newRow("12 numbers nothing") << 12 << 0 << "" << 10.0 << "２" << "４８";
        QTest::newRow("negative numbers nothing") << -1 << 0 << "１" << 11.0 << "２" << "４８";
    }

    void numbering()
    {
        QFETCH(int, mode);
        QFETCH(int, pad);
        QFETCH(QString, first);
        QFETCH(double, firstSize);
        QFETCH(QString, second);
        QFETCH(QString, last);
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        form.SeirikenNumSet(static_cast<qint16>(mode), static_cast<qint16>(pad));
        QCOMPARE(form.lblSeiriNum(1)->text(), first);
        QCOMPARE(form.lblSeiriNum(1)->font().pointSizeF(), firstSize);
        QCOMPARE(form.lblSeiriNum(1)->font().family(), kz::installedFamily(kz::kFontPGothic));
        QCOMPARE(form.lblSeiriNum(2)->text(), second);
        QCOMPARE(form.lblSeiriNum(40)->text(), last);
        // Just the first label gets a new font size; the others keep the 11.25 points of the
        // layout.
        QCOMPARE(form.lblSeiriNum(2)->font().pointSizeF(), 11.25);
    }

    void numberingBackToMode0()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        form.SeirikenNumSet(4, 0);
        form.lblSeiriNum(3)->hide();
        form.SeirikenNumSet(0, 0);
        QCOMPARE(form.lblSeiriNum(1)->text(), QStringLiteral("１"));
        QCOMPARE(form.lblSeiriNum(1)->font().pointSizeF(), 11.0);
        // The layout's own caption for label 17 would start the third row as ２１, so １７ shows that
        // the number was really written.
        QCOMPARE(form.lblSeiriNum(17)->text(), QStringLiteral("１７"));
        QVERIFY(form.lblSeiriNum(3)->isHidden()); // labels are only written
    }

    // Blanking covers cells 1 to 40 and switches them to style 1 as well. The hidden element 0 is
    // left out and keeps style 0.
    void resetFareCells()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        for (int i = 1; i <= 40; ++i) form.Degit(i)->setValue(i * 10);
        form.ResetFareCells();
        for (int i = 1; i <= 40; ++i) {
            QCOMPARE(form.Degit(i)->DegitStyle(), 1);
            QCOMPARE(form.Degit(i)->Value(), QVariant(QString()));
            QCOMPARE(form.Degit(i)->litText(), QStringLiteral("    "));
        }
        QCOMPARE(form.Degit(0)->DegitStyle(), 0);
    }

    // When the dialog returns a value other than 0, here 1, the rules of the clicked cell go to
    // all 40 cells. They pass through the setters on the way, so the clicked cell's 9 ends as 3
    // too. The console is disabled just while the dialog is open.
    void doubleClickAppliesRulesToAll()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        QWidget console;
        form.setConsole(&console);
        form.ResetFareCells();
        for (int i = 1; i <= 40; ++i) form.Degit(i)->setValue(QVariant::fromValue<qint16>(i == 9 ? 7 : 0));
        int calls = 0, seenKeta = 0;
        bool consoleEnabledDuring = true;
        m_ports.dialogs.dlg100 = [&](qint16 keta, qint16 &zm, qint16 &sh, qint16 &fz) {
            ++calls;
            consoleEnabledDuring = console.isEnabled();
            seenKeta = keta;
            zm = 1;
            sh = 9;  // beyond the cells' limit: the setters bring it to 3
            fz = 2;
            return 1;
        };
        QTest::mouseDClick(form.Degit(5), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(seenKeta, 4);
        QVERIFY(!consoleEnabledDuring);
        QVERIFY(console.isEnabled());
        for (int i = 1; i <= 40; ++i) {
            QCOMPARE(form.Degit(i)->ZeroMode(), 1);
            QCOMPARE(form.Degit(i)->Shift(), 3);
            QCOMPARE(form.Degit(i)->FillZero(), 2);
            // With fill 2 and shift 3 the zero becomes "00" and three blanks. The last four
            // characters are "0   ", and for 7 they are "7   ".
            QCOMPARE(form.Degit(i)->litText(), i == 9 ? QStringLiteral("7   ") : QStringLiteral("0   "));
        }
        QCOMPARE(form.Degit(9)->Value(), QVariant::fromValue<qint16>(7));
    }

    // Zeros were blank before, under mode 0. All of them must appear after one double click on a
    // single cell, so spreading the rules has to repaint the others too.
    void doubleClickShowsEveryZero()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        form.ResetFareCells();
        for (int i = 1; i <= 40; ++i) form.Degit(i)->setValue(QVariant::fromValue<qint16>(i % 2 ? 0 : 230));
        m_ports.dialogs.dlg100 = [](qint16, qint16 &zm, qint16 &sh, qint16 &fz) {
            zm = 1;
            sh = 0;
            fz = 0;
            return 1;
        };
        QTest::mouseDClick(form.Degit(5), Qt::LeftButton);
        for (int i = 1; i <= 40; ++i)
            QCOMPARE(form.Degit(i)->litText(), i % 2 ? QStringLiteral("   0") : QStringLiteral(" 230"));
    }

    void doubleClickNotAllowedOrCancelled()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        QWidget console;
        form.setConsole(&console);
        form.ResetFareCells();
        for (int i = 1; i <= 40; ++i) form.Degit(i)->setValue(QVariant::fromValue<qint16>(0));
        int calls = 0;
        bool consoleEnabledDuring = true;
        m_ports.dialogs.dlg100 = [&](qint16, qint16 &zm, qint16 &, qint16 &) {
            ++calls;
            consoleEnabledDuring = console.isEnabled();
            zm = 1;
            return 0;
        };
        // UserSet false locks a cell against the dialog: the double click leads nowhere, and the
        // console is not touched either.
        form.Degit(3)->setUserSet(false);
        QTest::mouseDClick(form.Degit(3), Qt::LeftButton);
        QCOMPARE(calls, 0);
        QVERIFY(console.isEnabled());

        QTest::mouseDClick(form.Degit(4), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(!consoleEnabledDuring);
        QVERIFY(console.isEnabled());
        // ShowSetDlg has stored the value in its own cell before the result is looked at. A result
        // of 0 just stops it from spreading to the other 39.
        QCOMPARE(form.Degit(4)->ZeroMode(), 1); // the dialog's values come back into its own cell
        for (int i = 1; i <= 40; ++i) {
            if (i == 4) continue;
            QCOMPARE(form.Degit(i)->ZeroMode(), 0);
            QCOMPARE(form.Degit(i)->litText(), QStringLiteral("    "));
        }
    }

    void dragOnlyFromTheSurface()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        // A reference to the fake desktop's counter, so it follows each press. The ports are
        // shared between tests, hence the reset to 0 on the next line.
        const int &drags = m_ports.desktop.moves;
        m_ports.desktop.moves = 0;
        QTest::mousePress(&form, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(drags, 0);
        // Presses on a label, a cell or the strip belong to those widgets and must not start
        // moving the window, although they cover much of it.
        QTest::mousePress(form.lblSeiriNum(1), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mousePress(form.Degit(1), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mousePress(form.ChimeiCtl(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(drags, 0);
        QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(drags, 1);
    }

    // Just the single corner pixel is cut: (0, 0) is outside the mask while (1, 0) and (0, 1) are
    // inside. DeleteRgn leaves the shape in force.
    void roundedShape()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        form.applyRoundedShape();
        const QRegion mask = form.mask();
        for (QPoint corner : {QPoint(0, 0), QPoint(634, 0), QPoint(0, 235), QPoint(634, 235)})
            QVERIFY(!mask.contains(corner));
        for (QPoint inside : {QPoint(1, 0), QPoint(0, 1), QPoint(633, 235), QPoint(317, 118)})
            QVERIFY(mask.contains(inside));
        form.DeleteRgn();
        QCOMPARE(form.mask(), mask);
    }

    // The picture is neither stretched nor centred: its last pixel is at (99, 49), and right of it
    // the window's own colour shows.
    void pictureDrawnFromTopLeft()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        QPixmap red(100, 50);
        red.fill(Qt::red);
        form.setPicture(red);
        for (int i = 1; i <= 40; ++i) form.lblSeiriNum(i)->hide();
        const QImage shot = form.grab().toImage();
        QCOMPARE(shot.pixelColor(99, 49), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(100, 10), form.palette().window().color());
        QCOMPARE(form.Picture().size(), QSize(100, 50));
    }

    void clockTick()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        m_ports.clock.time = QDateTime(QDate(2026, 3, 14), QTime(7, 5, 59));
        // A tick, without waiting for the timer's second.
        QVERIFY(QMetaObject::invokeMethod(form.Timer1(), "timeout", Qt::DirectConnection));
        QCOMPARE(form.TimeDegit(0)->Value(), QVariant(7));
        QCOMPARE(form.TimeDegit(1)->Value(), QVariant(5));
    }

    // The panel as the fare operation's board: each call reaches its cell, the strip or the clock.
    void boardDisplay()
    {
        Form1 form(m_ports.boxes, m_ports.dialogs, m_ports.desktop, m_ports.clock);
        // The calls go through the interface, as the fare operation makes them, while the results
        // are read from the form's own widgets.
        kz::BoardDisplay &board = form;
        form.ResetFareCells();
        board.resetCells(true);
        for (int i = 1; i <= 40; ++i) QCOMPARE(form.Degit(i)->Value(), QVariant(QStringLiteral("8888")));
        board.setFare(7, 230);
        board.setCellText(8, QStringLiteral("00012"));
        QCOMPARE(form.Degit(7)->Value(), QVariant::fromValue<qint16>(230));
        QCOMPARE(form.Degit(8)->Value(), QVariant(QStringLiteral("00012")));
        QVERIFY_THROWS_EXCEPTION(kz::KzError, board.setFare(41, 1));
        board.resetCells(false);
        QCOMPARE(form.Degit(7)->Value(), QVariant(QString()));

        // The reference strip takes over both colours and the appearance, so that a difference in
        // the pictures can come from the name alone.
        ChimeiCtl_B reference;
        reference.setForeColor(form.ChimeiCtl()->ForeColor());
        reference.setBackColor(form.ChimeiCtl()->BackColor());
        reference.setAppearance(form.ChimeiCtl()->Appearance());
        reference.SetChimei(QStringLiteral("市役所前"));
        board.setStopName(QStringLiteral("市役所前"));
        QCOMPARE(form.ChimeiCtl()->strip(), reference.strip());

        // The clock stops and blanks; it runs again only on a panel that shows it.
        form.TimeDegit(0)->setValue(12);
        form.TimeDegit(1)->setValue(34);
        form.Timer1()->start();
        board.setClockRunning(false);
        QVERIFY(!form.Timer1()->isActive());
        QCOMPARE(form.TimeDegit(0)->Value(), QVariant(QString()));
        QCOMPARE(form.TimeDegit(1)->Value(), QVariant(QString()));
        board.setClockRunning(true);
        QVERIFY(!form.Timer1()->isActive()); // hidden clock
        // The form is not on screen, so isVisible would be false even now. What changes here is
        // the cell's own hidden flag, and the clock has to go by that.
        form.TimeDegit(0)->setVisible(true);
        board.setClockRunning(true);
        QVERIFY(form.Timer1()->isActive());
    }

private:
    // Shared by all tests of this class and handed to each form. The forms are local to their
    // tests, so the ports outlive them; state left in here carries over to the next test.
    kztest::PanelPorts m_ports;
};

int main(int argc, char **argv)
{
    return kztest::runAll<TestDegit, TestChimei, TestForm1, TestZoom>(argc, argv);
}

#include "tst_panel.moc"
