// kazami-fare: CSV import to exact .hy3 bytes, its errors, export round trips, check, and the
// command line's exit statuses.
#include "faretool.h"
#include "namescli.h"
#include "hy3.h"
#include "testrun.h"
#include "unreadable.h"

#include <QCoreApplication>

#include "platform/cp932.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using namespace kz::faretool;
using kztest::le16;
using kztest::rawRecord;

namespace {


// Gives an empty array both for an empty file and for one that cannot be opened. Callers compare
// the result with contents that are not empty, so a missing file fails there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY or QCOMPARE here returns only from this helper. The test is marked as failed,
// but the calling function still runs on with whatever was written.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The initial -1 is no status that the tool is expected to return, so a result that was never
// filled in cannot look like a success.
struct RunResult {
    int status = -1;
    QString out;
    QString err;
};

// The command line, in process.
RunResult runTool(const QStringList &args)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    RunResult r;
    // The unqualified name is the fare tool's own run, brought in by the using directive above.
    r.status = run(args, out, err);
    r.out = QString::fromUtf8(out.data());
    r.err = QString::fromUtf8(err.data());
    return r;
}

// Makes rows without a header, with the ticket number equal to the position: a count of 2 gives
// "s1,1,170" and "s2,2,170". Row i is therefore also line i, which the line numbers expected for
// the 302nd stop rely on.
QByteArray stopsCsv(int count)
{
    QByteArray csv;
    for (int i = 1; i <= count; ++i) csv += "s" + QByteArray::number(i) + "," + QByteArray::number(i) + ",170\n";
    return csv;
}

} // namespace

// Covers the way from CSV text to stops and on to .hy3 bytes. Most tests call parseFareCsv on
// bytes in memory; those on refusals also go through the command line, to show that bad input
// leaves the files on disk alone.
class ImportCsvTest : public QObject {
    Q_OBJECT
private slots:
    void writesExactBytes()
    {
        const QByteArray csv = "停留所名,整理券番号,1,2,3\n"
                               "駅前,1,170,-1\n"
                               "\"市役所\",2,190,170,,\r\n"; // trailing empty fields count as missing
        const CsvImport r = parseFareCsv(csv);
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).toString()));
        QVERIFY(r.headerSkipped);

        const QByteArray eki("\x89\x77\x91\x4f");             // 駅前 in code page 932
        const QByteArray shiyakusho("\x8e\x73\x96\xf0\x8f\x8a"); // 市役所
        const QByteArray expected =
            le16(2) + rawRecord(eki, 1, {170, -1}) + rawRecord(shiyakusho, 2, {190, 170});
        const QByteArray bytes = encodeHy3(r.stops);
        // A record takes 304 bytes besides its name: 2 for the length, 2 for the ticket and 300
        // for 150 columns of 2 bytes. With names of 4 and 6 bytes and the leading count of 2
        // bytes, that makes 2 + 308 + 310 = 620.
        QCOMPARE(bytes.size(), 2 + (304 + 4) + (304 + 6));
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
        // Spot checks of the layout itself: count, L, name, ticket, first columns.
        QCOMPARE(bytes.left(2), QByteArray("\x02\x00", 2));
        QCOMPARE(bytes.mid(2, 2), QByteArray("\x04\x00", 2));
        QCOMPARE(bytes.mid(4, 4), eki);
        // The name of 4 bytes starts at 4, so the ticket follows at 8. Low byte first, 1 is 01 00,
        // 170 is aa 00 and -1 is ff ff.
        QCOMPARE(bytes.mid(8, 6), QByteArray("\x01\x00\xaa\x00\xff\xff", 6));
        // The second record starts after the count and the first record, at 2 + 308 = 310. Its
        // length field holds 6, for three characters of two bytes.
        QCOMPARE(bytes.mid(2 + 308, 2), QByteArray("\x06\x00", 2));
    }

    // All rows share the same two stops, so a header taken for a stop, or a stop taken for a
    // header, changes the bytes. The header may be Japanese, English, quoted or preceded by blank
    // lines, and it need not name every column.
    void detectsHeader_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("header");
        const QByteArray body = "駅前,1,170\n本町,2,180\n";
        QTest::newRow("none") << body << false;
        QTest::newRow("japanese") << QByteArray("停留所名,整理券番号,1\n") + body << true;
        QTest::newRow("english") << QByteArray("name,ticket\n") + body << true;
        QTest::newRow("quoted") << QByteArray("\"停留所名\",\"整理券\"\n") + body << true;
        QTest::newRow("blank lines first") << QByteArray("\n\n停留所名,番号\n") + body << true;
    }
    void detectsHeader()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, header);
        const CsvImport r = parseFareCsv(csv);
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).toString()));
        QCOMPARE(r.headerSkipped, header);
        QCOMPARE(encodeHy3(r.stops), le16(2) + rawRecord("\x89\x77\x91\x4f", 1, {170}) +
                                         rawRecord(kz::cp932::encode(QStringLiteral("本町")), 2, {180}));
    }

    // One text goes in as UTF-8, as UTF-8 with a BOM and as code page 932, and must give the same
    // file each time. The names mix full-width, half-width and special characters, because those
    // are the ones whose width in bytes differs between the encodings.
    void encodingsGiveSameBytes()
    {
        const QString text = QStringLiteral("停留所名,整理券番号,1,2\n駅前,1,170,-1\n高砂5丁目,2,\"190\",170\n"
                                            "ｿﾌﾄ～①,3,210,190\n");
        const CsvImport utf8 = parseFareCsv(text.toUtf8());
        const CsvImport bom = parseFareCsv(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
        const QByteArray sjis = kz::cp932::encode(text);
        // Makes sure that the sample really holds code page 932 bytes before the parser is asked
        // to recognise them.
        QVERIFY(sjis.contains("\x8d\x82\x8d\xbb\x35\x92\x9a\x96\xda")); // 高砂5丁目
        const CsvImport cp932 = parseFareCsv(sjis);
        for (const CsvImport *r : {&utf8, &bom, &cp932}) QVERIFY2(r->ok(), qPrintable(r->errors.value(0).toString()));
        QVERIFY(!utf8.encoding.contains(QLatin1String("BOM")));
        QVERIFY(bom.encoding.contains(QLatin1String("BOM")));
        QCOMPARE(cp932.encoding, QStringLiteral("コードページ932"));
        const QByteArray expected = encodeHy3(utf8.stops);
        QCOMPARE(encodeHy3(bom.stops), expected);
        QCOMPARE(encodeHy3(cp932.stops), expected);
        // Three records of 304 bytes, the count of 2 bytes and names of 4, 9 and 7 bytes make 934
        // in all. The 9 comes from four characters of two bytes and the single digit 5.
        QCOMPARE(expected.size(), 2 + 3 * 304 + 4 + 9 + 7); // ｿﾌﾄ～① is 3 + 2 + 2 bytes
        // A BOM is not part of the first name.
        QCOMPARE(expected.mid(2, 6), le16(4) + QByteArray("\x89\x77\x91\x4f"));
    }

    // Half-width katakana in code page 932 whose bytes are also well-formed UTF-8 (ﾃｽ is C3 BD, "ý"):
    // read as code page 932, unless a BOM says UTF-8; Japanese in UTF-8 stays UTF-8.
    void halfWidthKanaThatAlsoReadsAsUtf8_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("firstName"); // empty: refused as UTF-8
        const QByteArray kana = kz::cp932::encode(QStringLiteral("ﾃｽﾃｽ,1,100\nﾃｽ,2,120\n"));
        // The row depends on these exact bytes, since each pair C3 BD is well-formed UTF-8 as
        // well. Should the encoder give something else, the case would no longer be ambiguous and
        // would prove nothing.
        QVERIFY(kana.startsWith("\xC3\xBD\xC3\xBD"));
        QTest::newRow("code page 932") << kana << QStringLiteral("コードページ932") << QStringLiteral("ﾃｽﾃｽ");
        QTest::newRow("the same bytes after a BOM") << QByteArray("\xEF\xBB\xBF") + kana << QStringLiteral("UTF-8（BOM付き）")
                                                    << QString();
        QTest::newRow("Japanese in UTF-8") << QStringLiteral("駅前,1,100\nﾃｽ,2,120\n").toUtf8() << QStringLiteral("UTF-8")
                                           << QStringLiteral("駅前");
    }
    void halfWidthKanaThatAlsoReadsAsUtf8()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, encoding);
        QFETCH(QString, firstName);
        const CsvImport r = parseFareCsv(csv);
        // An empty expected name marks the row where the BOM forces UTF-8. The import is refused
        // there, so there is no stop whose name could be compared, and the test ends here.
        if (firstName.isEmpty()) {
            // Read as UTF-8: "ýý", which code page 932 cannot hold.
            QVERIFY(!r.ok());
            QVERIFY2(r.errors.first().message.contains(QStringLiteral("ý")), qPrintable(r.errors.first().toString()));
            return;
        }
        QCOMPARE(r.encoding, encoding);
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).toString()));
        QCOMPARE(kz::cp932::decode(r.stops.first().name), firstName);
    }

    // Within quotes a comma, a doubled quote and a line break belong to the name: "a,""b"""
    // becomes a,"b", and the CR LF between 上り and 下り is kept as it is. An empty quoted name is
    // accepted, and its row still counts as a stop.
    void quotingKeepsNamesWhole()
    {
        const CsvImport r = parseFareCsv("\"a,\"\"b\"\"\",1\n\"上り\r\n下り\",2,5\n\"\",3\n");
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).toString()));
        QCOMPARE(r.stops.size(), 3);
        QCOMPARE(r.stops[0].name, QByteArray("a,\"b\""));
        QCOMPARE(kz::cp932::decode(r.stops[1].name), QStringLiteral("上り\r\n下り"));
        QCOMPARE(r.stops[1].columns[0], qint16(5));
        QCOMPARE(r.stops[2].name, QByteArray());
        QCOMPARE(r.stops[2].ticketNo, qint16(3));
    }

    // Line and field count from 1, where field 1 is the name, 2 the ticket and 3 the first fare. A
    // 0 means that the message concerns the whole file or the whole row. The fragment pins the
    // part of the message that tells the cause.
    void rejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("fragment");

        QTest::newRow("fare above 16 bits") << QByteArray("駅前,1,170\n本町,2,40000\n") << 2 << 3 << "40000";
        // -32769 is one below the smallest signed 16-bit number. It is the second fare of its row
        // and therefore field 4.
        QTest::newRow("fare below 16 bits") << QByteArray("駅前,1,170\n本町,2,180,-32769\n") << 2 << 4 << "-32769";
        QTest::newRow("ticket not a number") << QByteArray("駅前,1,170\n本町,12a,180\n") << 2 << 2 << "12a";
        QTest::newRow("fare not a number") << QByteArray("駅前,1,12a\n本町,2,180\n") << 1 << 3 << "12a";
        QTest::newRow("fraction") << QByteArray("駅前,1,170\n本町,2,1.5\n") << 2 << 3 << "1.5";
        // An empty field is refused when a value follows it. Empty fields at the end of a row are
        // accepted as missing, as writesExactBytes shows.
        QTest::newRow("gap in the row") << QByteArray("駅前,1,170,,180\n本町,2\n") << 1 << 4 << "空欄";
        QTest::newRow("no cp932 form") << QByteArray("駅前,1\nバス🚌のりば,2\n") << 2 << 1 << "🚌";
        // Each of the 32768 characters takes two bytes in code page 932, which makes 65536, one
        // more than the 16-bit length field of a record can hold.
        QTest::newRow("name too long") << (QString(32768, QChar(0x3042)).toUtf8() + ",1\nb,2\n") << 1 << 1 << "65536";
        QByteArray wide = "駅前,1";
        // The name, the ticket and 151 fares make 153 fields, one more than the 150 columns of a
        // record allow. The error is placed at the first field too many.
        for (int k = 1; k <= 151; ++k) wide += ",0";
        QTest::newRow("153 fields") << (wide + "\n本町,2\n") << 1 << 153 << "153";
        QTest::newRow("302 stops") << stopsCsv(302) << 302 << 0 << "302";
        QTest::newRow("302 stops after header") << (QByteArray("名前,番号\n") + stopsCsv(302)) << 303 << 0 << "301";
        QTest::newRow("400 stops") << stopsCsv(400) << 302 << 0 << "302件目";
        QTest::newRow("400 stops after header") << (QByteArray("名前,番号\n") + stopsCsv(400)) << 303 << 0 << "302件目";
        // Rows past the 302nd stop are not read: their errors do not show.
        QTest::newRow("bad rows after stop 302") << (stopsCsv(302) + "x,y,z\n\"open") << 302 << 0 << "302件目";
        // The last character takes three bytes in UTF-8 and loses one. The message shows the two
        // that remain, E6 89.
        QTest::newRow("utf-8 cut in the last name")
            << QStringLiteral("駅前,1\n市役所").toUtf8().chopped(1) << 2 << 1 << "0xE6 0x89";
        QTest::newRow("utf-8 cut after one byte")
            << QStringLiteral("駅前,1\n本町,2,").toUtf8() + "\xE3" << 2 << 3 << "0xE3";
        QTest::newRow("utf-8 cut in a 4-byte character")
            << QStringLiteral("駅前,1\n本町,2\n🚌").toUtf8().chopped(1) << 3 << 1 << "0xF0 0x9F 0x9A";
        // After a BOM the file must be UTF-8. Two bytes are cut from the last character, and this
        // is told as a cut and not as the quote left open, though both are true of the row.
        QTest::newRow("utf-8 with bom cut")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("駅前,1\n\"本町").toUtf8().chopped(2) << 2 << 1 << "途中";
        QTest::newRow("open quote") << QByteArray("駅前,1\n\"本町,2\n") << 2 << 1 << "引用符";
        QTest::newRow("text after quote") << QByteArray("駅前,1\n\"本町\"前,2\n") << 2 << 1 << "前";
        // 0x81 cannot start a character in UTF-8, and in code page 932 it needs a second byte that
        // 0x20 cannot be, so neither reading works.
        QTest::newRow("neither encoding") << QByteArray("eki,1,170\nhon,2,\x81\x20\n") << 2 << 3 << "0x81";
        // The literal is split after \xBF because the letter a is a hex digit and would be taken
        // into the escape. With the BOM present there is no falling back to code page 932, so 0xFF
        // is an error at once.
        QTest::newRow("bom then bad utf-8") << QByteArray("\xEF\xBB\xBF" "a,1\nb,\xff\n") << 2 << 2 << "BOM";
        // A route needs at least two stops. The whole file is at issue, so line and field are 0.
        QTest::newRow("one stop") << QByteArray("停留所名,整理券番号\n駅前,1\n") << 0 << 0 << "1件";
        QTest::newRow("no stops") << QByteArray("停留所名,整理券番号\n") << 0 << 0 << "停留所";
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << "停留所が1件もありません";
    }
    // Every row must give exactly one error and no stops, even if other rows of the input are
    // good: a partly read route is never handed on.
    void rejectsBadInput()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, line);
        QFETCH(int, field);
        QFETCH(QString, fragment);

        const CsvImport r = parseFareCsv(csv);
        QCOMPARE(r.errors.size(), 1);
        const Issue &issue = r.errors.first();
        QCOMPARE(issue.line, line);
        QCOMPARE(issue.field, field);
        QVERIFY2(issue.message.contains(fragment), qPrintable(issue.message));
        QVERIFY(r.stops.isEmpty());

        // Through the command line: the message names the place, and nothing is written.
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        const QString existing = dir.filePath(QStringLiteral("old.hy3"));
        const QString fresh = dir.filePath(QStringLiteral("new.hy3"));
        writeAll(in, csv);
        // An older file at the output path must keep its contents when the import fails. The
        // second run below, to a path that does not exist, checks that no file is created either.
        writeAll(existing, "previous contents");
        const RunResult a = runTool({QStringLiteral("import-csv"), in, existing});
        QCOMPARE(a.status, int(ExitBadData));
        QCOMPARE(readAll(existing), QByteArray("previous contents"));
        if (line > 0) QVERIFY2(a.err.contains(QStringLiteral("%1行目").arg(line)), qPrintable(a.err));
        if (field > 0)
            QVERIFY2(a.err.contains(QStringLiteral("%1番目の項目（%2）").arg(field).arg(fieldLabel(field))), qPrintable(a.err));
        const RunResult b = runTool({QStringLiteral("import-csv"), in, fresh});
        QCOMPARE(b.status, int(ExitBadData));
        QVERIFY(!QFile::exists(fresh));
        // Only in.csv and old.hy3 may be left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
    }

    // Only a cut that could start a well-formed UTF-8 sequence makes a file UTF-8; other endings are
    // still read as code page 932.
    void cutUtf8OrCp932_data()
    {
        // The lastName column is used only by the rows that are not a cut; there the
        // broken-looking bytes are a proper character of code page 932.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("lastName"); // when read as code page 932
        const QByteArray start = "a,1\nb,2\n";
        QTest::newRow("cut 3-byte") << start + "c\xE9\xA7" << true << QString();
        QTest::newRow("cut 2-byte") << start + "c\xC3" << true << QString();
        // After E0, UTF-8 permits only A0 to BF as the second byte. E0 80 can therefore not be the
        // start of a character that was cut off, although it looks like one.
        QTest::newRow("E0 with an overlong second byte") << start + "c\xE0\x80" << false
                                                         << kz::cp932::decode("c\xE0\x80");
        QTest::newRow("cp932 lead byte 0x89") << start + "c\x89\x77" << false << QStringLiteral("c駅");
        // The bytes are the same as in the first row, but a comma follows them. The character is
        // not cut by the end of the file, so the text cannot be UTF-8 and is read as code page
        // 932.
        QTest::newRow("not the end of the input") << start + "\xE9\xA7,3\n" << false
                                                  << kz::cp932::decode("\xE9\xA7");
    }
    void cutUtf8OrCp932()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, cut);
        QFETCH(QString, lastName);
        const CsvImport r = parseFareCsv(csv);
        if (cut) {
            QCOMPARE(r.errors.size(), 1);
            QCOMPARE(r.errors.first().line, 3);
            QCOMPARE(r.errors.first().field, 1);
            QVERIFY2(r.errors.first().message.contains(QStringLiteral("UTF-8 の文字の途中")),
                     qPrintable(r.errors.first().message));
            QCOMPARE(r.encoding, QStringLiteral("UTF-8"));
            QVERIFY(r.stops.isEmpty());
        } else {
            QVERIFY2(r.ok(), qPrintable(r.errors.value(0).toString()));
            QCOMPARE(r.encoding, QStringLiteral("コードページ932"));
            QCOMPARE(r.stops.size(), 3);
            // The expected name in some rows comes from the same decoder as the actual one.
            // Without this check, a replacement character on both sides would compare as equal.
            QVERIFY(!lastName.contains(QChar(0xFFFD)));
            QCOMPARE(kz::cp932::decode(r.stops.last().name), lastName);
        }
    }

    // The input is read in blocks; a row found across a block's end counts once, also when a doubled
    // quote or a quoted line break sits at the boundary.
    void countsRowsAcrossBlocks()
    {
        QByteArray csv = "x,1\n";
        // The length is chosen for the offset: 4 bytes of the first row, 1 opening quote and 65530
        // letters make 65535. The first quote of the pair is thus the last byte of the first
        // 65536, and the second one opens the next block.
        QByteArray longName(65530, 'a');
        csv += '"' + longName;
        const qsizetype quotePair = csv.size();
        csv += "\"\"\nb\",2\n"; // lines 2 and 3
        for (int i = 3; i <= 302; ++i) csv += "s" + QByteArray::number(i) + "," + QByteArray::number(i) + "\n";
        QCOMPARE(quotePair, 65535); // the doubled quote straddles the first 64 KiB
        const CsvImport refused = parseFareCsv(csv);
        QCOMPARE(refused.errors.size(), 1);
        QCOMPARE(refused.errors.first().line, 303);
        QVERIFY(refused.errors.first().message.contains(QStringLiteral("302件目")));

        // Removing the last row leaves 301 stops, the most that are accepted. What was refused
        // before must now pass, which shows that the count and nothing else was the reason.
        csv.chop(int(QByteArray("s302,302\n").size()));
        const CsvImport accepted = parseFareCsv(csv);
        QVERIFY2(accepted.ok(), qPrintable(accepted.errors.value(0).toString()));
        QCOMPARE(accepted.stops.size(), 301);
        // The doubled quote must come out as a single one, with the line break after it kept.
        QCOMPARE(accepted.stops[1].name, longName + "\"\nb");
        QCOMPARE(accepted.stops.last().ticketNo, qint16(301));
    }

    // A file of tens of MB is refused at its 302nd stop without being read on: the rest would be
    // neither UTF-8 nor code page 932 and would change the message if it were read.
    void refusesHugeFileAtStop302()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("huge.csv"));
        const QString out = dir.filePath(QStringLiteral("huge.hy3"));
        {
            QFile f(in);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray columns;
            // Forty fares from 170 to 560 make the rows about as wide as in a real table, which
            // also lengthens the 302 rows that do have to be read.
            for (int k = 0; k < 40; ++k) columns += "," + QByteArray::number(170 + 10 * k);
            QByteArray block = "停留所名,整理券番号\n";
            for (int i = 1; i <= 302; ++i)
                block += "停留所" + QByteArray::number(i) + "," + QByteArray::number(i) + columns + "\n";
            QVERIFY(f.write(block) == block.size());
            // Bytes of 0xFF fit neither encoding. If the reader went on past the 302nd stop, an
            // encoding error would replace the expected message.
            const QByteArray rest = QByteArray("\xFF\xFF,1") + columns + "\n";
            QByteArray chunk;
            while (chunk.size() < (1 << 20)) chunk += rest;
            // Each chunk is at least 1 MiB, so forty of them make sure that the file is larger
            // than the 40 million bytes checked below.
            for (int m = 0; m < 40; ++m) QVERIFY(f.write(chunk) == chunk.size());
        }
        QVERIFY(QFileInfo(in).size() > 40 * 1000 * 1000);

        QFile f(in);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const CsvImport r = readFareCsv(f);
        QCOMPARE(r.errors.size(), 1);
        QCOMPARE(r.errors.first().line, 303);
        QVERIFY(r.errors.first().message.contains(QStringLiteral("302件目")));
        QVERIFY(r.stops.isEmpty());
        // The position of the device tells how far it was read. A fortieth of the file is roughly
        // one chunk, which leaves room for reading in blocks but not for reading to the end.
        QVERIFY2(f.pos() < f.size() / 40, qPrintable(QString::number(f.pos()))); // stopped after the first MB

        // The command must give the same answer as the reader did, count one error, and create no
        // output file.
        const RunResult cli = runTool({QStringLiteral("import-csv"), in, out});
        QCOMPARE(cli.status, int(ExitBadData));
        QVERIFY2(cli.err.contains(QStringLiteral("303行目: 302件目の停留所です。")), qPrintable(cli.err));
        QVERIFY(cli.err.contains(QStringLiteral("誤り1件")));
        QVERIFY(!QFile::exists(out));
    }

    void reportsEveryError()
    {
        const CsvImport r = parseFareCsv("駅前,1,170\n本町,x,180\n市役所,3,99999\n");
        QCOMPARE(r.errors.size(), 2);
        QCOMPARE(r.errors[0].toString(), QStringLiteral("2行目 2番目の項目（整理券番号）: 「x」は整数ではありません。"));
        QCOMPARE(r.errors[1].line, 3);
        QCOMPARE(r.errors[1].field, 3);
    }

    // The other side of the limit tested above: 301 stops are still accepted, and the last keeps
    // its ticket number.
    void accepts301Stops()
    {
        const CsvImport r = parseFareCsv(stopsCsv(301));
        QVERIFY(r.ok());
        QCOMPARE(r.stops.size(), 301);
        QCOMPARE(r.stops.last().ticketNo, qint16(301));
    }

    // Checks the shape of the demo's fare table as well as its syntax. Row s and column k hold the
    // fare at stop s for ticket k, so the used cells form a triangle. Whoever edits the demo CSV
    // has to keep these rules.
    void demoRouteImportsCleanly()
    {
        const CsvImport r = parseFareCsv(readAll(QStringLiteral(KZ_DEMO_CSV)));
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).toString()));
        const int n = int(r.stops.size());
        // The upper bound matches the 40 columns looked at below: with more stops, some used
        // columns would go unchecked.
        QVERIFY(n >= 15 && n <= 40);
        bool scrolls = false;
        bool halfWidth = false;
        for (int s = 1; s <= n; ++s) {
            const Stop &stop = r.stops[s - 1];
            const QString name = kz::cp932::decode(stop.name);
            // The demo has to contain at least one name of seven characters or more and one with
            // half-width characters; these two flags collect that over all stops.
            scrolls = scrolls || name.size() >= 7;
            for (QChar c : name) halfWidth = halfWidth || (c.unicode() > 0x20 && c.unicode() < 0x7F);
            QCOMPARE(stop.ticketNo, qint16(s));
            for (int k = 1; k <= 40; ++k) {
                const qint16 fare = stop.columns[size_t(k - 1)];
                // At stop s only the tickets 1 to s have been given out, so every later column
                // must be 0. At stop 3, for example, columns 4 to 40 are blank.
                if (k > s) {
                    QCOMPARE(fare, qint16(0)); // ticket not issued yet, or an unused cell: blank
                    continue;
                }
                QVERIFY(fare >= 100 && fare % 10 == 0);
                // On the diagonal the passenger has just boarded, so the fare must equal the one
                // in the first row and first column.
                if (k == s) QCOMPARE(fare, r.stops[0].columns[0]); // the base fare
                // Compares with the same ticket at the stop before. As k is at least 1 and s is
                // greater, s - 2 cannot fall below 0. Equal fares are accepted.
                if (s > k) QVERIFY(fare >= r.stops[s - 2].columns[size_t(k - 1)]); // fares only rise
            }
        }
        QVERIFY(scrolls);
        QVERIFY(halfWidth);
        // The rule inside the loop would also accept a table of one flat fare, so a real rise from
        // the first to the last stop is asked for here.
        QVERIFY(r.stops.last().columns[0] > r.stops.first().columns[0]);

        // The build turned the CSV into the demo's fare data file, and the program reads it cleanly.
        QCOMPARE(readAll(QStringLiteral(KZ_DEMO_HY3)), encodeHy3(r.stops));
        const Hy3Report report = inspectHy3(QStringLiteral(KZ_DEMO_HY3));
        QVERIFY(report.clean());
        QCOMPARE(int(report.records.size()), n);
        // Index 10 is the eleventh stop. It exists, because the count was checked to be at least
        // 15 and the report to hold as many records.
        QCOMPARE(report.records[10].StopName, QStringLiteral("総合運動公園北口前"));
    }
};

// Works on .hy3 files that are put together byte by byte, so that files no import would make can
// be tested too.
class Hy3FileTest : public QObject {
    Q_OBJECT
private slots:
    // The five records hold what is easily lost on the way through CSV: an empty name, commas and
    // quotes, blanks at both ends, a line break, -1 and both ends of the 16-bit range for tickets
    // and fares. After export and import the file must be the same byte for byte.
    void exportThenImportGivesSameBytes()
    {
        const QByteArray file = le16(5) + rawRecord(QByteArray(), 0, {-1, 32767, -32768}) +
                                rawRecord("a,\"b\"", -32768, {170, -1, -1}) +
                                rawRecord("\x8d\x82\x8d\xbb\x35\x92\x9a\x96\xda", 32767, {0, 1, 2, 3}) +
                                rawRecord(" \x93\x8c\x8c\xfb ", 4, {}) + // blanks around 東口
                                rawRecord("\x8f\xe3\x82\xe8\r\n\x89\xba\x82\xe8", 5, {-1}); // 上り CR LF 下り
        QTemporaryDir dir;
        const QString hy3 = dir.filePath(QStringLiteral("5.hy3"));
        const QString csv = dir.filePath(QStringLiteral("5.csv"));
        const QString back = dir.filePath(QStringLiteral("back.hy3"));
        writeAll(hy3, file);
        QCOMPARE(runTool({QStringLiteral("check"), hy3}).status, int(ExitOk));

        const RunResult ex = runTool({QStringLiteral("export-csv"), hy3, csv});
        QCOMPARE(ex.status, int(ExitOk));
        const QByteArray text = readAll(csv);
        QVERIFY(text.startsWith("停留所名,整理券番号,1,2,3,"));
        // Shows the doubled quotes in the export, and that columns never set are written out as 0
        // and not left empty.
        QVERIFY(text.contains("\n\"a,\"\"b\"\"\",-32768,170,-1,-1,0,"));
        QCOMPARE(runTool({QStringLiteral("import-csv"), csv, back}).status, int(ExitOk));
        QCOMPARE(readAll(back).toHex(' '), file.toHex(' '));

        // To standard output, the same text.
        const RunResult toStdout = runTool({QStringLiteral("export-csv"), hy3});
        QCOMPARE(toStdout.status, int(ExitOk));
        QCOMPARE(toStdout.out.toUtf8(), text);
    }

    // The status column holds for check and for a plain export alike; forcedExport is the status
    // with --force. A forced export succeeds where all records could be read in spite of a
    // warning, and still fails where some are cut off or left out.
    void checksAsTheProgramReads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<int>("forcedExport");

        const QByteArray two = rawRecord("a", 1, {170}) + rawRecord("b", 2, {180, 170});
        QTest::newRow("clean") << (le16(2) + two) << 0 << "問題はありません" << 0;
        QTest::newRow("empty file") << QByteArray() << 1 << "短すぎ" << 1;
        QTest::newRow("count 0") << le16(0) << 1 << "停留所数が0" << 1;
        QTest::newRow("negative count") << (le16(-3) + two) << 1 << "負の値（-3）" << 1;
        QTest::newRow("one record") << (le16(1) + rawRecord("a", 1, {170})) << 1 << "1件だけ" << 0;
        // Each of these records is 305 bytes long, so the first 320 bytes hold record 1 whole and
        // 15 bytes of record 2.
        QTest::newRow("cut in record 2") << (le16(2) + two.left(320)) << 1 << "「cut.hy3」は2件目" << 1;
        // The length field promises a name of 10 bytes, but the file ends after two of them.
        QTest::newRow("cut in a name") << (le16(2) + rawRecord("a", 1, {}) + le16(10) + "bc") << 1 << "2件目" << 1;
        QTest::newRow("trailing bytes") << (le16(2) + two + "xyz") << 1 << "3バイト" << 0;
        QTest::newRow("name does not decode") << (le16(2) + rawRecord("a\x81\x20", 1, {}) + rawRecord("b", 2, {})) << 1
                                              << "1件目の停留所名" << 0;
        // These bytes read as a character that would be written back under a different code. The
        // name looks right, but a plain export is refused because the import could not restore the
        // same bytes.
        QTest::newRow("other code for a character")
            << (le16(2) + rawRecord("\xed\x40", 1, {}) + rawRecord("b", 2, {})) << 1 << "別の符号" << 0;
        QByteArray many = le16(302);
        // Every record is well formed here; only their number is one above the 301 that a route
        // may have.
        for (int i = 1; i <= 302; ++i) many += rawRecord("s", i, {});
        QTest::newRow("302 records") << many << 1 << "302件目" << 1;
    }
    void checksAsTheProgramReads()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        QFETCH(QString, fragment);
        QFETCH(int, forcedExport);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.hy3"));
        writeAll(path, file);
        const RunResult r = runTool({QStringLiteral("check"), path});
        QCOMPARE(r.status, status);
        QVERIFY2(r.out.contains(fragment), qPrintable(r.out));
        QVERIFY(r.out.contains(status == 0 ? QStringLiteral("問題はありません") : QStringLiteral("件、警告")));

        // export-csv writes only what comes back exactly, unless forced and every record was read.
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        // The plain export runs first. Where it is refused, the next line proves that no CSV
        // exists, so a file found after the forced run can only have come from that run.
        QCOMPARE(runTool({QStringLiteral("export-csv"), path, csv}).status, status);
        QCOMPARE(QFile::exists(csv), status == 0);
        QCOMPARE(runTool({QStringLiteral("export-csv"), QStringLiteral("--force"), path, csv}).status, forcedExport);
        QCOMPARE(QFile::exists(csv), forcedExport == 0);
    }

    // Pins the layout of the list: the position, the ticket number and the decoded name. The
    // tickets 7 and 8 differ from the positions 1 and 2, so a mix-up of the two columns would
    // show.
    void checkListsTheStops()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("12.hy3"));
        writeAll(path, le16(2) + rawRecord("\x89\x77\x91\x4f", 7, {170}) + rawRecord("b", 8, {}));
        const RunResult r = runTool({QStringLiteral("check"), path});
        QCOMPARE(r.status, int(ExitOk));
        QVERIFY(r.out.contains(QStringLiteral("停留所数: 2")));
        QVERIFY2(r.out.contains(QStringLiteral("     1       7  駅前\n")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("     2       8  b\n")));
    }
};

// Tests the statuses and messages that a user of the command sees. Most tests start the built
// program; two groups stay in this process, as their own comments and set-up show.
class CommandLineTest : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole class. initTestCase fills it and the rows of exitStatus add to
    // it, so a new row must not use a name that another test expects to be absent.
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

private slots:
    // In process, so that a root test run can read as another user.
    void unreadableInputIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::newRow("import-csv") << "import-csv" << "locked.csv";
        QTest::newRow("check") << "check" << "locked.hy3";
        QTest::newRow("export-csv") << "export-csv" << "locked.hy3";
    }
    void unreadableInputIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, input);
        const QString in = m_dir.filePath(input);
        // The contents are valid for the command, so the missing permission is the only thing that
        // can cause the refusal.
        writeAll(in, input.endsWith(QLatin1String(".csv")) ? QByteArray("駅前,1,170\n本町,2,180\n")
                                                           : le16(2) + rawRecord("a", 1, {}) + rawRecord("b", 2, {}));
        QVERIFY(kztest::makeUnreadable(in));
        const QString out = m_dir.filePath(command == QLatin1String("import-csv") ? QStringLiteral("locked-out.hy3")
                                                                                   : QStringLiteral("locked-out.csv"));
        QStringList args{command, in};
        // check takes no output file, so a third argument would turn the expected error into one
        // of usage.
        if (command != QLatin1String("check")) args << out;
        QBuffer o, e;
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        int status = -1;
        {
            // The guard covers the call alone. The file was written and locked before it, and the
            // comparisons after it run once the guard is gone.
            kztest::NotRoot user;
            QVERIFY(user.ok());
            status = run(args, o, e);
        }
        QCOMPARE(status, int(ExitBadData));
        // The commands do not all report on the same stream, so both are joined before the message
        // is looked for. Either of two wordings will do, but the file must be named.
        const QString said = QString::fromUtf8(o.data() + e.data());
        QVERIFY2(said.contains(input) && (said.contains(QStringLiteral("読め")) || said.contains(QStringLiteral("開けません"))), qPrintable(said));
        QVERIFY(!QFile::exists(out));
    }

    // A pipe or a folder where the fare data file should be: told for what it is, never waited on.
    void aPipeOrFolderIsToldWhy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("pipe");
        // Three commands with a pipe and a folder each give six rows. import-csv is left out, as
        // it reads no fare data file.
        for (const char *c : {"check", "export-csv", "names"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 pipe").arg(QLatin1String(c)))) << QString::fromLatin1(c) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 folder").arg(QLatin1String(c)))) << QString::fromLatin1(c) << false;
        }
    }
    void aPipeOrFolderIsToldWhy()
    {
        QFETCH(QString, command);
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("1.hy3"));
        // Nobody ever opens the pipe for writing, so a plain blocking open for reading would wait
        // without end. That run returns at all is part of what is tested.
        if (pipe) QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
        else QVERIFY(QDir().mkdir(in));
        QBuffer o, e;
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        QCOMPARE(run({command, in}, o, e), int(ExitBadData));
        const QString said = QString::fromUtf8(o.data() + e.data());
        QVERIFY2(said.contains(pipe ? QStringLiteral("パイプ") : QStringLiteral("フォルダ")), qPrintable(said));
    }

    // Qt Test calls this slot before the other tests, wherever it stands in the class, so every
    // test can count on these four files.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writeAll(path("good.csv"), "停留所名,整理券番号,1\n駅前,1,170\n本町,2,180\n");
        writeAll(path("bad.csv"), "駅前,1,170\n本町,2,40000\n");
        writeAll(path("good.hy3"), le16(2) + rawRecord("a", 1, {}) + rawRecord("b", 2, {}));
        // The count says two, but only a single byte follows the first record, so the second
        // breaks off within its length field.
        writeAll(path("cut.hy3"), le16(2) + rawRecord("a", 1, {}) + "\x01");
    }

    // The rows keep three statuses apart: 0 for success and for help, 1 for data or files that
    // cannot be used, 2 for a wrong command line. The fragment makes sure that the failure has the
    // intended cause.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fragment"); // in standard output or error

        const QString d = m_dir.path() + QLatin1Char('/');
        QTest::newRow("no arguments") << QStringList() << 2 << "コマンド";
        QTest::newRow("unknown command") << QStringList{"convert"} << 2 << "convert";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "import-csv";
        QTest::newRow("help on import") << QStringList{"import-csv", "--help"} << 0 << "整理券番号";
        QTest::newRow("help on export") << QStringList{"export-csv", "-h"} << 0 << "--force";
        QTest::newRow("help on check") << QStringList{"check", "--help"} << 0 << "警告";
        QTest::newRow("import one argument") << QStringList{"import-csv", d + "good.csv"} << 2 << "import-csv";
        QTest::newRow("import three arguments")
            << QStringList{"import-csv", d + "good.csv", d + "x.hy3", d + "y.hy3"} << 2 << "import-csv";
        QTest::newRow("unknown option") << QStringList{"check", "--fast", d + "good.hy3"} << 2 << "--fast";
        QTest::newRow("export no argument") << QStringList{"export-csv"} << 2 << "export-csv";
        QTest::newRow("import") << QStringList{"import-csv", d + "good.csv", d + "made.hy3"} << 0 << "2件";
        QTest::newRow("import bad data") << QStringList{"import-csv", d + "bad.csv", d + "x.hy3"} << 1 << "2行目";
        QTest::newRow("import missing input") << QStringList{"import-csv", d + "none.csv", d + "x.hy3"} << 1 << "none.csv";
        // The path ends in a slash and names the shared folder itself, which exists but is not a
        // file.
        QTest::newRow("import folder as input") << QStringList{"import-csv", d, d + "x.hy3"} << 1 << "フォルダー";
        QTest::newRow("import into missing folder")
            << QStringList{"import-csv", d + "good.csv", d + "no/such/x.hy3"} << 1 << "x.hy3";
        QTest::newRow("check") << QStringList{"check", d + "good.hy3"} << 0 << "問題はありません";
        QTest::newRow("check cut file") << QStringList{"check", d + "cut.hy3"} << 1 << "「cut.hy3」は2件目";
        QTest::newRow("check missing file") << QStringList{"check", d + "none.hy3"} << 1 << "見つかりません";
        QTest::newRow("export to stdout") << QStringList{"export-csv", d + "good.hy3"} << 0 << "停留所名,整理券番号";
        QTest::newRow("export cut file") << QStringList{"export-csv", d + "cut.hy3", d + "cut.csv"} << 1 << "2件目";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, fragment);

        QProcess p;
        p.start(QStringLiteral(KZ_FARE_TOOL), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitCode(), status);
        QVERIFY2(output.contains(fragment), qPrintable(output));
        // These two names are given as output only in rows that must fail, and the folder is
        // shared, so they are looked for after every row. A row that succeeds has to write
        // elsewhere, as the import row does with made.hy3.
        QVERIFY(!QFile::exists(path("x.hy3")));
        QVERIFY(!QFile::exists(path("cut.csv")));
    }

    // An output that is the input, by whatever path, is refused before anything is read or written.
    void refusesOutputThatIsTheInput_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("refused");
        // Four ways to name the input as the output, and one real copy, for each of two commands:
        // ten rows. The copy shows that equal contents alone are no reason to refuse.
        for (const QString &command : {QStringLiteral("import-csv"), QStringLiteral("export-csv")}) {
            for (const char *how : {"same path", "through ..", "symbolic link", "hard link"})
                QTest::newRow(qPrintable(command + QLatin1Char(' ') + QLatin1String(how))) << command << how << true;
            QTest::newRow(qPrintable(command + QStringLiteral(" a copy"))) << command << "copy" << false;
        }
    }
    void refusesOutputThatIsTheInput()
    {
        QFETCH(QString, command);
        QFETCH(QString, how);
        QFETCH(bool, refused);

        QTemporaryDir dir;
        // The input gets a subfolder to itself, while the links and the copy are put beside that
        // folder. The count at the end can then expect exactly one file in it.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("d")));
        const bool csvIn = command == QLatin1String("import-csv");
        const QString in = dir.filePath(csvIn ? QStringLiteral("d/a.csv") : QStringLiteral("d/a.hy3"));
        const QByteArray contents = csvIn ? QByteArray("駅前,1,170\n本町,2,180\n")
                                          : le16(2) + rawRecord("a", 1, {}) + rawRecord("b", 2, {});
        writeAll(in, contents);
        QString out;
        if (how == QLatin1String("same path")) {
            out = in;
        } else if (how == QLatin1String("through ..")) {
            out = dir.filePath(QStringLiteral("d/../d/")) + QFileInfo(in).fileName();
        } else if (how == QLatin1String("symbolic link")) {
            out = dir.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(in, out));
        } else if (how == QLatin1String("hard link")) {
            out = dir.filePath(QStringLiteral("hard"));
            // A hard link is a second name for the same file with no target to follow, so even
            // resolved paths differ. Only the identity of the file itself can tell.
            QCOMPARE(::link(QFile::encodeName(in).constData(), QFile::encodeName(out).constData()), 0);
        } else {
            out = dir.filePath(QStringLiteral("copy"));
            QVERIFY(QFile::copy(in, out));
        }

        QProcess p;
        p.start(QStringLiteral(KZ_FARE_TOOL), {command, in, out});
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (refused) {
            // Refused as wrong usage, and the input must be unchanged: had the output been opened
            // for writing first, its contents would be gone.
            QCOMPARE(p.exitCode(), int(ExitUsage));
            QVERIFY2(err.contains(QStringLiteral("入力ファイル「%1」と同じファイルです").arg(in)), qPrintable(err));
            QCOMPARE(readAll(in), contents);
        } else {
            QCOMPARE(p.exitCode(), int(ExitOk));
            QCOMPARE(readAll(in), contents);
            // The copy started with the input's bytes, so any difference proves that the command
            // really replaced it.
            QVERIFY(readAll(out) != contents);
        }
        QCOMPARE(QDir(dir.filePath(QStringLiteral("d"))).entryList(QDir::Files).size(), 1); // no temporary file
    }

    // Runs the whole way through the built program and compares with bytes made by hand. Two
    // records in the result also show that the header of good.csv was not imported as a stop.
    void importedFileReadsBack()
    {
        QProcess p;
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-csv"), path("good.csv"), path("made2.hy3")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(readAll(path("made2.hy3")),
                 le16(2) + rawRecord("\x89\x77\x91\x4f", 1, {170}) + rawRecord("\x96\x7b\x92\xac", 2, {180}));
    }
};

// kazami-fare names: the board's kana and English of a route, stop by stop.
class NamesTest : public QObject {
    Q_OBJECT
private:
    // Shared by all tests of the class. Names files are matched to routes by number, so each test
    // uses a number of its own to keep clear of another's names file.
    QTemporaryDir m_dir;

    // Writes a fare data file with the given stops, tickets counted from 1 and no fares set, and
    // returns its path. The names must have a form in code page 932.
    QString route(const QString &file, const QStringList &stops)
    {
        QList<Stop> list;
        for (int i = 0; i < stops.size(); ++i) list.append({kz::cp932::encode(stops[i]), qint16(i + 1), {}});
        const QString path = m_dir.filePath(file);
        writeAll(path, encodeHy3(list));
        return path;
    }
    // Calls the command directly with a reading function supplied by the test. The result then
    // does not hang on what the real reader makes of a name, and a test can record which names
    // were asked for.
    static RunResult names(const QStringList &args, ReadingSource readings)
    {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        RunResult r;
        r.status = namesCommand(args, out, err, std::move(readings));
        r.out = QString::fromUtf8(out.data());
        r.err = QString::fromUtf8(err.data());
        return r;
    }

private slots:
    void fromTheNamesFileElseMade()
    {
        const QString hy3 = route(QStringLiteral("12.hy3"), {QStringLiteral("東室蘭駅西口"), QStringLiteral("本町2丁目"),
                                                             QStringLiteral("NHK前"), QStringLiteral("すすきの"), QStringLiteral("謎")});
        // The names file knows two of the five stops, and the second without English. That stop
        // must get its English from the reading in the file, which the source column then says.
        writeAll(m_dir.filePath(QStringLiteral("12names.csv")),
                 "name,reading,en\n東室蘭駅西口,ひがしむろらんえきにしぐち,Higashi-Muroran Sta. (West)\n本町2丁目,ほんまちにちょうめ,\n");
        QStringList asked;
        // The "--" ends the options and must not be counted as a file. The lambda writes to asked
        // by reference, which is fine as the list outlives the call. An empty answer means that
        // there is no reading, as for 謎.
        const RunResult r = names({QStringLiteral("--"), hy3}, [&asked](const QString &name) {
            asked << name;
            return name == QStringLiteral("NHK前") ? QStringLiteral("エヌエイチケーマエ")
                   : name == QStringLiteral("すすきの") ? QStringLiteral("ススキノ") : QString();
        });
        QCOMPARE(r.status, int(ExitOk));
        QCOMPARE(r.err, QString());
        // The expected list covers each source of English. Katakana from the reader comes out as
        // hiragana, the kana stays empty for すすきの, whose name already reads the same, and a stop
        // with no reading shows its own name. The last empty entry stems from the final line
        // break.
        QCOMPARE(r.out.split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("番号\t停留所名\tかな\t英語\t英語の出所"),
                              QStringLiteral("1\t東室蘭駅西口\tひがしむろらんえきにしぐち\tHigashi-Muroran Sta. (West)\t名前ファイル"),
                              QStringLiteral("2\t本町2丁目\tほんまちにちょうめ\tHonmachi 2-chome\t読みから"),
                              QStringLiteral("3\tNHK前\tえぬえいちけーまえ\tNHK-mae\t読みから"),
                              QStringLiteral("4\tすすきの\t\tSusukino\t読みから"),
                              QStringLiteral("5\t謎\t\t謎\tなし"), QString()}));
        // The reader is asked only for the stops the file has no reading of.
        QCOMPARE(asked, (QStringList{QStringLiteral("NHK前"), QStringLiteral("すすきの"), QStringLiteral("謎")}));
    }

    void faultsAreTold()
    {
        // The route is 0013, but its names file is 13names.csv: leading zeros do not count when
        // the two are matched.
        const QString hy3 = route(QStringLiteral("0013.hy3"), {QStringLiteral("東町"), QStringLiteral("西町")});
        // code page 932, as a spreadsheet saves it, with a quote left open on line 3
        writeAll(m_dir.filePath(QStringLiteral("13names.csv")),
                 kz::cp932::encode(QStringLiteral("name,reading,EN\r\n東町,ひがしまち,East Town\r\n\"西町,にしまち,West\r\n")));
        const RunResult r = names({hy3}, [](const QString &) { return QString(); });
        // The status reports the damaged names file, yet the list is still printed. The row before
        // the open quote is used as read, and 西町 falls back to its plain name with no source.
        QCOMPARE(r.status, int(ExitBadData));
        QVERIFY2(r.err.contains(m_dir.filePath(QStringLiteral("13names.csv"))) && r.err.contains(QStringLiteral("3 行目")),
                 qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("1\t東町\tひがしまち\tEast Town\t名前ファイル\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("2\t西町\t\t西町\tなし\n")), qPrintable(r.out));
    }

    // No file, two files or an unknown option are errors of usage; a path that does not exist is
    // an error of data, and its message must repeat the path.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{} << int(ExitUsage) << QStringLiteral("1つ指定");
        QTest::newRow("two files") << QStringList{QStringLiteral("a.hy3"), QStringLiteral("b.hy3")} << int(ExitUsage)
                                   << QStringLiteral("1つ指定");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), QStringLiteral("a.hy3")} << int(ExitUsage)
                                        << QStringLiteral("--fast");
        QTest::newRow("missing file") << QStringList{QStringLiteral("/nonexistent/12.hy3")} << int(ExitBadData)
                                      << QStringLiteral("/nonexistent/12.hy3");
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Goes through the general command line and not through namesCommand, so it also proves
        // that the word names is passed on with its arguments.
        const RunResult r = runTool(QStringList{QStringLiteral("names")} + args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    void helpNamesIt()
    {
        QVERIFY(runTool({QStringLiteral("--help")}).out.contains(QStringLiteral("names 入力.hy3")));
        const RunResult r = runTool({QStringLiteral("names"), QStringLiteral("--help")});
        QCOMPARE(r.status, int(ExitOk));
        QVERIFY(r.out.contains(QStringLiteral("タブ区切り")));
        // Both ways of asking for help must print the same text, so that they cannot come to
        // differ.
        QCOMPARE(runTool({QStringLiteral("help"), QStringLiteral("names")}).out, r.out);
    }

    // The built tool on a full standard output says so and fails.
    void fullOutputFails()
    {
        // The route is valid and short, so the full standard output is the only thing that can
        // make the command fail.
        const QString hy3 = route(QStringLiteral("14.hy3"), {QStringLiteral("東町"), QStringLiteral("西町")});
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("names"), hy3});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), int(ExitBadData));
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("標準出力に書き込めません")));
    }

    // Real-looking stop names without English, read by the board's own reader: no common part runs
    // into the name before it, and no kana holds ー unless the name has katakana.
    void signsOfARealLookingFeed()
    {
        QFile f(QStringLiteral(KZ_READING_STOPS));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList stops;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QString name = line.section(QLatin1Char('\t'), 0, 0);
            // Takes the first tab-separated field of each line, leaves out lines that start with #
            // and empty names, and stops at 301, the most a route can hold.
            if (!line.startsWith(QLatin1Char('#')) && !name.isEmpty() && stops.size() < 301) stops << name;
        }
        // Guards against a list that is missing its entries or was read wrongly, with which the
        // loop below would pass after checking next to nothing.
        QVERIFY(stops.size() > 100);
        QProcess p;
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("names"), route(QStringLiteral("15.hy3"), stops)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), int(ExitOk));
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line for each stop and one for the heading; mid(1) below skips the heading.
        QCOMPARE(lines.size(), stops.size() + 1);
        int checked = 0;
        for (const QString &line : lines.mid(1)) {
            // The five fields are the number, the name, the kana, the English and its source. The
            // references below point into this list, which lives for the whole pass of the loop.
            const QStringList f = line.split(QLatin1Char('\t'));
            QCOMPARE(f.size(), 5);
            const QString &name = f[1], &kana = f[2], &english = f[3];
            bool katakana = false;
            // The range covers the katakana letters but not the long mark ー itself, which is
            // U+30FC. A name with only that mark would not count as katakana.
            for (QChar c : name) katakana = katakana || (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA);
            QVERIFY2(katakana || !kana.contains(u'ー'), qPrintable(line));
            // A stop without a reading shows its own name as English, so equality here would mean
            // that the reader had failed on it.
            QVERIFY2(english != name, qPrintable(line)); // every one read
            // Checks the English of names that end in a given word. A name consisting of the word
            // alone is passed over, as nothing stands before it. The QVERIFY2 inside returns from
            // the lambda only; the test is still marked as failed.
            const auto part = [&](const char16_t *end, const QRegularExpression &shown) {
                if (!name.endsWith(QString::fromUtf16(end)) || name == QString::fromUtf16(end)) return;
                ++checked;
                QVERIFY2(shown.match(english).hasMatch(), qPrintable(line));
            };
            // Asks for a space or the start of the text before the number: "Honmachi 2-chome"
            // passes, while a number run together with the name would not.
            part(u"丁目", QRegularExpression(QStringLiteral("(^| )\\d+-chome$")));
            part(u"駅前", QRegularExpression(QStringLiteral(" Station$")));
            // Both Iriguchi and Irikuchi are accepted, but the word must stand apart from the name
            // before it.
            part(u"入口", QRegularExpression(QStringLiteral(" Iri[gk]uchi$")));
            // Names in 駅前 also end in 前, but their English ends in Station, so they must be kept
            // from the rule for -mae.
            if (!name.endsWith(QStringLiteral("駅前")) && !name.endsWith(QStringLiteral("丁目")))
                part(u"前", QRegularExpression(QStringLiteral("[^ -]-mae$")));
        }
        // part passes over names that do not end in the word, so the checks could all be skipped
        // unseen. More than 40 real matches are required.
        QVERIFY(checked > 40);
    }
};

int main(int argc, char **argv)
{
    // These tests draw nothing, so a QCoreApplication is enough and no display is needed. A new
    // test class runs only if it is added to this list.
    return kztest::runEach<QCoreApplication, ImportCsvTest, Hy3FileTest, CommandLineTest, NamesTest>(argc, argv);
}

#include "tst_tools.moc"
