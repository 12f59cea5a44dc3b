// import-gtfs: the bytes it writes for a small feed, patterns and their numbers by date, both
// translation forms, zips, broken feeds with their file:line:field, safe writes, the arguments, and
// the nearest code page 932 characters.
#include "gtfsfixture.h"
#include "tst_importswap.h"

#include "fare/fullfaretable.h"
#include "hy3.h"
#include "testrun.h"
#include "unreadable.h"

#include "gtfs/boardplan.h"
#include "gtfs/feed.h"
#include "gtfs/feedsource.h"
#include "gtfs/stopnames.h"
#include "lcd/stopnames.h"
#include "platform/cp932.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

#include <optional>

using namespace kztest;

namespace {

// Builds the bytes expected for one stop. Entry k of columns is the fare for a passenger who
// boarded with ticket k, so the first stop of a pattern has an empty list and the fourth has at
// most three entries.
QByteArray record(const QString &name, int ticket, const QList<int> &columns)
{
    return rawRecord(kz::cp932::encode(name), ticket, columns);
}

// Sorted by name, so that two folders can be compared as lists. A folder that does not exist gives
// an empty list.
QStringList outputFiles(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    return names;
}

// Packs the files of a folder into a zip under prefix, plus extra entries given by name.
bool makeZip(const QString &zipPath, const QString &folder, const QString &prefix,
             const QList<std::pair<QByteArray, QByteArray>> &extra = {})
{
    int err = 0;
    // ZIP_TRUNCATE discards an archive already at this path, so the result holds just the entries
    // added here.
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    std::vector<QByteArray> keep; // the buffers live until zip_close
    auto add = [&](const QByteArray &name, const QByteArray &data) {
        // libzip reads a buffer source when zip_close writes the archive, not when the entry is
        // added, and the last argument 0 leaves the memory with the caller. The copy in keep
        // shares the data and holds it until then, even after the caller's temporary is gone.
        keep.push_back(data);
        zip_source_t *src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        return src && zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) >= 0;
    };
    keep.reserve(64);
    bool ok = true;
    for (const QString &f : QDir(folder).entryList(QDir::Files))
        ok = ok && add((prefix + f).toUtf8(), fileBytes(QDir(folder).filePath(f)));
    // These names go in exactly as given, without prefix, so a test can add entries whose paths
    // lead out of the folder.
    for (const auto &[name, data] : extra) ok = ok && add(name, data);
    // zip_close comes first in the condition so that it runs even when an entry failed; with ok in
    // front, a failure would leave the archive open.
    return zip_close(z) == 0 && ok;
}

} // namespace

class GtfsImportTest : public QObject {
    Q_OBJECT
private slots:
    void basicFeedWritesExactFiles();
    void routesSummaryAndReadings();
    void everyHy3PassesCheck();
    void datesChoosePatternsAndNumbers_data();
    void datesChoosePatternsAndNumbers();
    void bothTranslationForms_data();
    void bothTranslationForms();
    void readingsOverTheReaderBoundAreTold();
    void namesFilesHaveEveryLanguage_data();
    void namesFilesHaveEveryLanguage();
    void languageTagsOfTheNamesFile_data();
    void languageTagsOfTheNamesFile();
    void zipGivesTheSameFilesAndWritesNoEntryName();
    void tapeLinesQuoteCommasOnly();
    void longPatterns();
    void unwrittenPatternsAreNotMade();
    void handMadeWholeTable_data();
    void handMadeWholeTable();
    void stopsWithoutZoneOrRulesAreNoted();
};

// Compares the output of the basic feed byte for byte, so a change of layout, encoding, fare
// choice or line ending shows up here. The feed is read in place, since nothing in it has to be
// replaced.
void GtfsImportTest::basicFeedWritesExactFiles()
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), out});
    QCOMPARE(r.status, 0);
    // Four trips of four stops give the 16 stop times. T1 and T2 call at the same stops and share
    // a pattern, which leaves three patterns.
    QVERIFY2(r.out.contains(QStringLiteral("系統3件")) && r.out.contains(QStringLiteral("便4（うち使った便4）、停車16件")),
             qPrintable(r.out));
    // Each pattern has a .hy3, a names and a tape file, and the two summaries make eleven in all.
    // R1 runs in two patterns here, so they are numbered 1 and 2 and its short name 12 is not
    // used.
    QCOMPARE(outputFiles(out), (QStringList{QStringLiteral("1.hy3"), QStringLiteral("1names.csv"), QStringLiteral("1tp.csv"),
                                            QStringLiteral("2.hy3"), QStringLiteral("2names.csv"), QStringLiteral("2tp.csv"),
                                            QStringLiteral("7.hy3"), QStringLiteral("7names.csv"), QStringLiteral("7tp.csv"),
                                            QStringLiteral("readings.csv"), QStringLiteral("routes.csv")}));
    // Route R1 outward (T1 and T2, T2 listed out of order): zones Z1 Z1 Z2 Z3. 𠮷 is not in code page 932.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("1.hy3"))),
             le16(4) + record(QStringLiteral("東町"), 1, {}) + record(QStringLiteral("中央,駅前"), 2, {150})
                 + record(QStringLiteral("西町"), 3, {200, 200}) + record(QStringLiteral("吉野"), 4, {250, 250, 200}));
    // Back (T3): Z3 Z2 Z1 Z1.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("2.hy3"))),
             le16(4) + record(QStringLiteral("吉野"), 1, {}) + record(QStringLiteral("西町"), 2, {200})
                 + record(QStringLiteral("中央,駅前"), 3, {250, 200}) + record(QStringLiteral("東町"), 4, {250, 200, 150}));
    // R2: its own rule Z1→Z3 300 wins over the general 250; 終点 has no zone, so no rule reaches it.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("7.hy3"))),
             le16(4) + record(QStringLiteral("東町"), 1, {}) + record(QStringLiteral("西町"), 2, {200})
                 + record(QStringLiteral("港"), 3, {300, 200}) + record(QStringLiteral("終点"), 4, {}));
    // One line for each stop the board moves to, ruby where the feed gives a reading, the comma quoted.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("1tp.csv"))),
             kz::cp932::encode(QStringLiteral("\"次は、中央,駅前です。\",1,0\r\n"
                                              "次は、西町《にしまち》です。,1,0\r\n"
                                              "次は、吉野です。,1,0\r\n")));
    // The same stops in the opposite order. 吉野 is now the start and gets no line, while 東町, the
    // start of the outward pattern, is announced here with its ruby.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("2tp.csv"))),
             kz::cp932::encode(QStringLiteral("次は、西町《にしまち》です。,1,0\r\n"
                                              "\"次は、中央,駅前です。\",1,0\r\n"
                                              "次は、東町《ひがしまち》です。,1,0\r\n")));
}

// Both summaries are UTF-8 with plain line feeds, unlike the tape files, which are code page 932
// with CR LF. A stop served by several patterns has one line in readings.csv, and a stop for which
// the feed gives no reading has none.
void GtfsImportTest::routesSummaryAndReadings()
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), out}).status, 0);
    QCOMPARE(QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("readings.csv")))),
             QStringLiteral("東町,ひがしまち\n西町,にしまち\n"));
    const QStringList lines = QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv")))).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("系統番号,路線ID,路線名,行先・方向,始発,終着,停留所数,便ID,備考"));
    QCOMPARE(lines.value(1), QStringLiteral("1,R1,東町線,吉野行,東町,吉野,4,T1;T2,コードページ932にない文字を置き換えました: 𠮷→吉"));
    QCOMPARE(lines.value(2), QStringLiteral("2,R1,東町線,東町行,吉野,東町,4,T3,コードページ932にない文字を置き換えました: 𠮷→吉"));
    // 終点 is the fourth stop and has no zone, so the rides to it from the three stops before it all
    // lack a rule; these are the 3 sections in the note. The empty field after the route name is
    // the destination, which this pattern does not have.
    QCOMPARE(lines.value(3), QStringLiteral("7,R2,港線,,東町,終点,4,T4,運賃の規則がない区間3（着: 終点）"));
    // The header, three patterns and the empty piece that split() leaves after the last line feed
    // make five.
    QCOMPARE(lines.size(), 5); // and the final line end
}

void GtfsImportTest::everyHy3PassesCheck()
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), out}).status, 0);
    const QStringList hy3 = QDir(out).entryList({QStringLiteral("*.hy3")}, QDir::Files);
    // Without this count an import that wrote no .hy3 at all would pass, because the loop below
    // would have nothing to check.
    QCOMPARE(hy3.size(), 3);
    for (const QString &f : hy3) {
        const ToolRun c = runFareTool({QStringLiteral("check"), QDir(out).filePath(f)});
        QVERIFY2(c.status == 0, qPrintable(f + QLatin1Char('\n') + c.out));
    }
}

void GtfsImportTest::datesChoosePatternsAndNumbers_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("hy3");
    // Either direction of R1 can end up as 12.hy3, so the file name does not tell which pattern
    // was chosen. The first stop does: 吉野 for the way back, 東町 for the way out. An empty value
    // skips that check.
    QTest::addColumn<QString>("firstStopOf12");
    // 2025-05-05 is a Monday: WD is taken off and SAT put on, so only the way back runs, and route R1
    // has a single pattern, which takes its short name 12.
    QTest::newRow("no date: all trips") << QString() << 0 << QStringList{"1.hy3", "2.hy3", "7.hy3"} << QString();
    QTest::newRow("holiday Monday") << "20250505" << 0 << QStringList{"12.hy3"} << QStringLiteral("吉野");
    // On an ordinary weekday the outward trips run and the way back does not, so R1 again has one
    // pattern and number 12 now stands for the other direction. R2 runs too.
    QTest::newRow("Tuesday") << "20250506" << 0 << QStringList{"12.hy3", "7.hy3"} << QStringLiteral("東町");
    // A date on which no trip runs is an error and not an empty result, so these two rows expect
    // status 1 and no files.
    QTest::newRow("Saturday taken off") << "20250503" << 1 << QStringList{} << QString();
    QTest::newRow("before the calendar") << "20241231" << 1 << QStringList{} << QString();
}

void GtfsImportTest::datesChoosePatternsAndNumbers()
{
    QFETCH(QString, date);
    QFETCH(int, status);
    QFETCH(QStringList, hy3);
    QFETCH(QString, firstStopOf12);
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    QStringList args{QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), out};
    // The option is left out altogether for the row without a date; the import then takes in every
    // trip whatever its calendar says.
    if (!date.isEmpty()) args << QStringLiteral("--date") << date;
    const ToolRun r = runFareTool(args);
    QCOMPARE(r.status, status);
    // When the import fails the folder does not exist, and its listing is the empty list that
    // those rows expect.
    QCOMPARE(QDir(out).entryList({QStringLiteral("*.hy3")}, QDir::Files, QDir::Name), hy3);
    if (status != 0) {
        QVERIFY2(r.err.contains(QStringLiteral("運行する便がありません")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out));
    }
    if (!firstStopOf12.isEmpty()) {
        const QByteArray b = fileBytes(QDir(out).filePath(QStringLiteral("12.hy3")));
        const QByteArray name = kz::cp932::encode(firstStopOf12);
        // The first stop's name starts at byte 4, after two bytes of record count and two of name
        // length. 吉野 takes four bytes in code page 932, so bytes 4 to 7 are compared.
        QCOMPARE(b.mid(4, name.size()), name);
    }
}

// The rows give the same two readings in different forms, and one expected result serves them all.
// The older form finds a stop by its name in trans_id; the newer one finds it by record_id or by
// the name in field_value.
void GtfsImportTest::bothTranslationForms_data()
{
    QTest::addColumn<QByteArray>("translations");
    QTest::newRow("trans_id form") << QByteArray("trans_id,lang,translation\n東町,ja-Hrkt,ひがしまち\n西町,ja-Hrkt,にしまち\n");
    // record_id for one stop, field_value for the other, and rows of other tables and languages.
    QTest::newRow("table_name form")
        << QByteArray("table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
                      "stops,stop_name,ja-Hrkt,ひがしまち,S1,,\n"
                      "stops,stop_name,en,Higashimachi,S1,,\n"
                      "routes,route_long_name,ja-Hrkt,ひがしまちせん,R1,,\n"
                      "stops,stop_name,ja-Hrkt,にしまち,,,西町\n");
    // Columns must be found by their header and not by position, the byte order mark must not
    // become part of the first header, and JA-HRKT must count as ja-Hrkt.
    QTest::newRow("table_name form, quoted, CR LF, columns reordered")
        << QByteArray("\xEF\xBB\xBF\"translation\",\"table_name\",\"language\",\"field_name\",\"field_value\",\"record_id\"\r\n"
                      "\"ひがしまち\",\"stops\",\"ja-Hrkt\",\"stop_name\",\"\",\"S1\"\r\n"
                      "\"にしまち\",\"stops\",\"JA-HRKT\",\"stop_name\",\"西町\",\"\"\r\n");
}

void GtfsImportTest::bothTranslationForms()
{
    QFETCH(QByteArray, translations);
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QVERIFY(putFile(QDir(feed).filePath(QStringLiteral("translations.txt")), translations));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("readings.csv")))),
             QStringLiteral("東町,ひがしまち\n西町,にしまち\n"));
    // Splitting at the line feed leaves the carriage return on the piece, so the expected text
    // ends in one. Index 2 is the third announcement, the last stop of the way back.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("2tp.csv"))).split('\n').value(2),
             kz::cp932::encode(QStringLiteral("次は、東町《ひがしまち》です。,1,0\r")));
}

void GtfsImportTest::readingsOverTheReaderBoundAreTold()
{
    // readings.csv is written whole, but one over the 4 MiB a reading dictionary may have is
    // told, since the board would not take it as a yomi.csv.
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QByteArray stops = fileBytes(QDir(feed).filePath(QStringLiteral("stops.txt")));
    QByteArray translations = fileBytes(QDir(feed).filePath(QStringLiteral("translations.txt")));
    for (int n = 0; n < 60000; ++n) {
        const QByteArray name = QStringLiteral("停留所%1番地前通り").arg(n, 5, 10, QLatin1Char('0')).toUtf8();
        stops += name + ",X" + QByteArray::number(n) + ",,Z1,35.0,139.0\n";
        translations += name + ",ja-Hrkt," + QStringLiteral("ていりゅうじょ%1ばんちまえどおりのりば").arg(n, 5, 10, QLatin1Char('0')).toUtf8() + "\n";
    }
    QVERIFY(putFile(QDir(feed).filePath(QStringLiteral("stops.txt")), stops));
    QVERIFY(putFile(QDir(feed).filePath(QStringLiteral("translations.txt")), translations));
    const QString out = tmp.filePath(QStringLiteral("out"));
    ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const qint64 size = QFileInfo(QDir(out).filePath(QStringLiteral("readings.csv"))).size();
    QVERIFY(size > 4 * 1024 * 1024);
    QVERIFY2(r.out.contains(QStringLiteral("readings.csv は %1 バイト").arg(size)) && r.out.contains(QStringLiteral("4 MiB")),
             qPrintable(r.out));
    // A feed of the usual size says nothing of it.
    const QString small = copyFeed(tmp.filePath(QStringLiteral("small")));
    r = runFareTool({QStringLiteral("import-gtfs"), small, tmp.filePath(QStringLiteral("out2"))});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(!r.out.contains(QStringLiteral("4 MiB")), qPrintable(r.out));
}

void GtfsImportTest::namesFilesHaveEveryLanguage_data()
{
    QTest::addColumn<QByteArray>("translations");
    // The keys are the feed's own spelling, so 𠮷野 has to be found although the board writes 吉野.
    // Tags vary on purpose: EN, zh-CN and zh-TW must reach the columns en, zh-Hans and zh-Hant,
    // and the plain ja row must not make a column.
    QTest::newRow("trans_id form")
        << QByteArray("trans_id,lang,translation\n"
                      "東町,ja-Hrkt,ひがしまち\n東町,en,Higashimachi\n東町,zh-CN,东町\n東町,ko,히가시마치\n"
                      "\"中央,駅前\",ja-Hrkt,ちゅうおうえきまえ\n\"中央,駅前\",EN,\"Chuo, Station\"\n\"中央,駅前\",zh-TW,中央站前\n"
                      "西町,ja-Hrkt,にしまち\n西町,ja,西町\n西町,th,นิชิมาจิ\n𠮷野,ja-Hrkt,よしの\n𠮷野,en,Yoshino\n"
                      "港,ja-Hrkt,みなと\n終点,ja-Hrkt,しゅうてん\n");
    // The stop's own translation (record_id) before one by its name (field_value).
    QTest::newRow("table_name form")
        << QByteArray("table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
                      "stops,stop_name,ja-Hrkt,ひがしまち,S1,,\nstops,stop_name,en,Higashi,,,東町\n"
                      "stops,stop_name,EN-us,Higashimachi,S1,,\nstops.txt,stop_name,zh-Hans,东町,S1,,\n"
                      "stops,stop_name,ko,히가시마치,S1,,\nroutes,route_long_name,en,Higashimachi Line,R1,,\n"
                      "stops,stop_name,ja-Hrkt,ちゅうおうえきまえ,S2,,\nstops,stop_name,en,\"Chuo, Station\",S2,,\n"
                      "stops,stop_name,zh-Hant,中央站前,S2,,\nstops,stop_name,ja-Hrkt,にしまち,,,西町\n"
                      "stops,stop_name,th,นิชิมาจิ,S3,,\nstops,stop_name,ja-Hrkt,よしの,S4,,\n"
                      "stops,stop_name,en,Yoshino,S4,,\nstops,stop_name,ja-Hrkt,みなと,S5,,\n"
                      "stops,stop_name,ja-Hrkt,しゅうてん,S6,,\n");
}

// Follows translations from the feed to the names files and then through the reader that the board
// uses, so the writer and the reader are held to the same format.
void GtfsImportTest::namesFilesHaveEveryLanguage()
{
    QFETCH(QByteArray, translations);
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QVERIFY(putFile(QDir(feed).filePath(QStringLiteral("translations.txt")), translations));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The board's names, a reading for every stop, then every language the feed has.
    QCOMPARE(QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("1names.csv")))),
             QStringLiteral("name,reading,en,zh-Hans,zh-Hant,ko,th\n"
                            "東町,ひがしまち,Higashimachi,东町,,히가시마치,\n"
                            "\"中央,駅前\",ちゅうおうえきまえ,\"Chuo, Station\",,中央站前,,\n"
                            "西町,にしまち,,,,,นิชิมาจิ\n"
                            "吉野,よしの,Yoshino,,,,\n"));
    // This pattern has the zh-Hant column though none of its stops has such a name; 中央,駅前, the one
    // stop that does, is on the other route. The columns come from the whole feed, so the files of
    // an import share one header.
    QCOMPARE(QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("7names.csv")))),
             QStringLiteral("name,reading,en,zh-Hans,zh-Hant,ko,th\n"
                            "東町,ひがしまち,Higashimachi,东町,,히가시마치,\n"
                            "西町,にしまち,,,,,นิชิมาจิ\n"
                            "港,みなと,,,,,\n"
                            "終点,しゅうてん,,,,,\n"));
    // What the board reads back from it.
    kz::lcd::StopNames names;
    // The file is read back by kz::lcd::StopNames. The comma inside 中央,駅前 and Chuo, Station has to
    // survive the quoting, and 吉野 is looked up in the board's spelling, not the feed's.
    QVERIFY(names.load(QDir(out).filePath(QStringLiteral("2names.csv"))));
    QCOMPARE(names.rows().size(), std::size_t(4));
    for (const kz::lcd::StopNameRow &row : names.rows()) QVERIFY2(!row.reading.isEmpty(), qPrintable(row.name));
    QCOMPARE(names.name(QStringLiteral("中央,駅前"), QStringLiteral("en")), QStringLiteral("Chuo, Station"));
    QCOMPARE(names.name(QStringLiteral("吉野"), QStringLiteral("en")), QStringLiteral("Yoshino"));
}

void GtfsImportTest::languageTagsOfTheNamesFile_data()
{
    QTest::addColumn<QString>("feed");
    // An empty column means that the tag gets none in the names file: the reading has a column of
    // its own, plain Japanese is the name itself, and a text with a space in it is not a language
    // tag. A region is dropped, as en_GB becomes en, but the script in ja_Latn is kept.
    QTest::addColumn<QString>("column");
    QTest::newRow("English") << "en" << "en";
    QTest::newRow("English with a region, any case") << "EN-us" << "en";
    QTest::newRow("underscore") << "en_GB" << "en";
    QTest::newRow("simplified by region") << "zh-CN" << "zh-Hans";
    QTest::newRow("Chinese alone") << "zh" << "zh-Hans";
    QTest::newRow("traditional by script") << "zh-Hant" << "zh-Hant";
    QTest::newRow("traditional by region") << "zh-TW" << "zh-Hant";
    QTest::newRow("Hong Kong") << "zh-HK" << "zh-Hant";
    QTest::newRow("Korean") << "ko" << "ko";
    QTest::newRow("Japanese in Latin letters") << "ja_Latn" << "ja-Latn";
    QTest::newRow("the reading is the board's own") << "ja-Hrkt" << "";
    QTest::newRow("Japanese") << "JA" << "";
    QTest::newRow("no tag") << "e n" << "";
}

void GtfsImportTest::languageTagsOfTheNamesFile()
{
    QFETCH(QString, feed);
    QFETCH(QString, column);
    QCOMPARE(kz::gtfs::namesLanguage(feed), column);
}

// Imports the basic feed once as a folder and then as zips, and expects the same files with the
// same bytes. The added entries have paths that lead out of the folder or start at the root, and
// none of those names may appear on disk.
void GtfsImportTest::zipGivesTheSameFilesAndWritesNoEntryName()
{
    QTemporaryDir tmp;
    const QString fromFolder = tmp.filePath(QStringLiteral("a"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), fromFolder}).status, 0);
    // The name is there for the failure message, to tell which of the two layouts went wrong.
    struct Case {
        const char *name;
        QString prefix;
    };
    for (const Case &c : {Case{"top level", QString()}, Case{"in one folder", QStringLiteral("feed-2025/")}}) {
        QTemporaryDir work;
        const QString zipPath = work.filePath(QStringLiteral("feed.dat")); // recognised by content, not by name
        QVERIFY(makeZip(zipPath, QStringLiteral(KZ_GTFS_FEEDS "/basic"), c.prefix,
                        {{"../evil.txt", "x"}, {"/tmp/kazami-evil.txt", "x"}, {"out/../../evil2.txt", "x"}}));
        const QString out = work.filePath(QStringLiteral("out"));
        const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), zipPath, out});
        QVERIFY2(r.status == 0, qPrintable(QString::fromLatin1(c.name) + r.err));
        // The lists are compared before the contents because the loop goes over the zip's output
        // alone and would not notice a file missing from it.
        QCOMPARE(outputFiles(out), outputFiles(fromFolder));
        for (const QString &f : outputFiles(out))
            QCOMPARE(fileBytes(QDir(out).filePath(f)), fileBytes(QDir(fromFolder).filePath(f)));
        // Searches the whole working folder, hidden files and subfolders included, and so covers
        // the places beside the output folder as well as inside it.
        QDirIterator all(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (all.hasNext()) QVERIFY2(!all.next().contains(QStringLiteral("evil")), qPrintable(all.filePath()));
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("evil.txt"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kazami-evil.txt")));
    }
}

// A comma is the one thing that puts a line in quotes. A straight quote mark in the text is
// written as the full-width ” (bytes 81 68), so it never meets the quotes around the field: the
// third line has marks but no comma and stays bare, the fourth has both.
void GtfsImportTest::tapeLinesQuoteCommasOnly()
{
    // The expected bytes are spelled out so that the check does not rest on the encoder it tests.
    // The literal is broken before A,B because a \x escape takes in every hexadecimal digit that
    // follows, and the A would become part of it.
    QCOMPARE(kz::faretool::tapeCsv({QStringLiteral("次は、東町です。"), QStringLiteral("次は、A,Bです。"),
                                     QStringLiteral("次は、\"港\"です。"), QStringLiteral("次は、\"港,西\"です。")}),
             QByteArray("\x8e\x9f\x82\xcd\x81\x41\x93\x8c\x92\xac\x82\xc5\x82\xb7\x81\x42,1,0\r\n"
                        "\"\x8e\x9f\x82\xcd\x81\x41" "A,B" "\x82\xc5\x82\xb7\x81\x42\",1,0\r\n"
                        "\x8e\x9f\x82\xcd\x81\x41\x81\x68\x8d\x60\x81\x68\x82\xc5\x82\xb7\x81\x42,1,0\r\n"
                        "\"\x8e\x9f\x82\xcd\x81\x41\x81\x68\x8d\x60,\x90\xbc\x81\x68\x82\xc5\x82\xb7\x81\x42\",1,0\r\n"));
}

// Makes a feed of one route through `stops` stops, one zone each, with a flat 100 and 10 more per zone.
QString lineFeed(const QString &dir, int stops)
{
    // Starts from the basic feed, so the route R1 and the service WD that the new trip names are
    // still defined; the stops, trips, times and fares are then written over.
    const QString feed = copyFeed(dir);
    QByteArray st = "stop_id,stop_name,zone_id\n", times = "trip_id,stop_id,stop_sequence\n";
    QByteArray attrs = "fare_id,price\n", rules = "fare_id,origin_id,destination_id\n";
    for (int i = 1; i <= stops; ++i) {
        st += "P" + QByteArray::number(i) + ",停留所" + QByteArray::number(i) + ",Z" + QByteArray::number(i) + "\n";
        times += "L1,P" + QByteArray::number(i) + "," + QByteArray::number(i) + "\n";
    }
    for (int i = 1; i <= stops; ++i)
        for (int j = i + 1; j <= stops; ++j) {
            const QByteArray id = "F" + QByteArray::number(i) + "_" + QByteArray::number(j);
            // From stop 1 to stop 3 this gives 100 + 10 * 2 = 120. Rules are made for the forward
            // direction only, one for each pair of stops: 990 of them for 45 stops.
            attrs += id + "," + QByteArray::number(100 + 10 * (j - i)) + "\n";
            rules += id + ",Z" + QByteArray::number(i) + ",Z" + QByteArray::number(j) + "\n";
        }
    putFile(QDir(feed).filePath(QStringLiteral("stops.txt")), st);
    putFile(QDir(feed).filePath(QStringLiteral("trips.txt")), "route_id,service_id,trip_id\nR1,WD,L1\n");
    putFile(QDir(feed).filePath(QStringLiteral("stop_times.txt")), times);
    putFile(QDir(feed).filePath(QStringLiteral("fare_attributes.txt")), attrs);
    putFile(QDir(feed).filePath(QStringLiteral("fare_rules.txt")), rules);
    // The basic feed's translations are for stops that this feed no longer has.
    QFile::remove(QDir(feed).filePath(QStringLiteral("translations.txt")));
    return feed;
}

void GtfsImportTest::longPatterns()
{
    QTemporaryDir tmp;
    {
        const QString feed = lineFeed(tmp.filePath(QStringLiteral("45")), 45);
        const QString out = tmp.filePath(QStringLiteral("out45"));
        QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, out}).status, 0);
        // R1's short name 12 is its own: one pattern.
        const QByteArray b = fileBytes(QDir(out).filePath(QStringLiteral("12.hy3")));
        QByteArray expected = le16(45);
        for (int n = 1; n <= 45; ++n) {
            QList<int> cols;
            for (int k = 1; k < n && k <= 40; ++k) cols.append(100 + 10 * (n - k));
            expected += record(QStringLiteral("停留所%1").arg(n), n, cols);
        }
        QCOMPARE(b, expected);
        const QString routes = QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv"))));
        QVERIFY2(routes.contains(QStringLiteral("停留所が45あり、整理券41以降の運賃は運賃表示器に出せないため 12fares.csv に書きました")),
                 qPrintable(routes));
        QCOMPARE(runFareTool({QStringLiteral("check"), QDir(out).filePath(QStringLiteral("12.hy3"))}).status, 0);
        // The whole table beside it: every ticket to the last stop, the first 40 as the .hy3 has them.
        QString error;
        const kz::fare::FullFareTable t = kz::fare::FullFareTable::load(QDir(out).filePath(QStringLiteral("12fares.csv")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(t.stopCount(), 45);
        QCOMPARE(t.ticketCount(), 45);
        for (int n = 1; n <= 45; ++n)
            for (int k = 1; k <= 45; ++k) QCOMPARE(t.fare(k, n), qint16(k < n ? 100 + 10 * (n - k) : 0));
        QCOMPARE(t.stopName(45), QStringLiteral("停留所45"));
    }
    {
        // 40 stops fit the .hy3: no table beside it.
        const QString feed = lineFeed(tmp.filePath(QStringLiteral("40")), 40);
        const QString out = tmp.filePath(QStringLiteral("out40"));
        QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, out}).status, 0);
        QVERIFY(QFileInfo::exists(QDir(out).filePath(QStringLiteral("12.hy3"))));
        QCOMPARE(QDir(out).entryList({QStringLiteral("*fares.csv")}, QDir::Files), QStringList());
    }
    {
        const QString feed = lineFeed(tmp.filePath(QStringLiteral("302")), 302);
        const QString out = tmp.filePath(QStringLiteral("out302"));
        const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
        QCOMPARE(r.status, 0);
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.hy3"), QStringLiteral("*fares.csv")}, QDir::Files), QStringList());
        const QStringList lines = QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv")))).split(QLatin1Char('\n'));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral(",R1,")), qPrintable(lines.value(1)));
        QVERIFY(lines.value(1).contains(QStringLiteral("運賃表示器の301を超えるため書き出していません")));
    }
}

void GtfsImportTest::unwrittenPatternsAreNotMade()
{
    QTemporaryDir tmp;
    // A pattern of 400 stops is not written: made for the import, it has its first and last stop.
    const QString feed = lineFeed(tmp.filePath(QStringLiteral("400")), 400);
    const kz::gtfs::Feed f = kz::gtfs::readFeed(*kz::gtfs::openFeed(feed));
    const kz::gtfs::BoardPlan plan = kz::gtfs::planBoard(f);
    QCOMPARE(plan.patterns.size(), std::size_t(1));
    QCOMPARE(plan.patterns[0].number, 0);
    kz::gtfs::PatternMaker maker(f);
    const kz::gtfs::Pattern brief = maker.make(plan.patterns[0], kz::gtfs::PatternMaker::WrittenOnly);
    QCOMPARE(brief.stops.size(), std::size_t(2));
    QCOMPARE(brief.stopCount, std::size_t(400));
    QCOMPARE(brief.stops.back().name, QStringLiteral("停留所400"));
    const kz::gtfs::Pattern whole = maker.make(plan.patterns[0]);
    QCOMPARE(whole.stops.size(), std::size_t(400));
    QCOMPARE(whole.stopCount, std::size_t(400));
    QCOMPARE(brief.notes, whole.notes.mid(0, brief.notes.size()));
    const QString out = tmp.filePath(QStringLiteral("out"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, out}).status, 0);
    const QStringList lines = QString::fromUtf8(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv")))).split(QLatin1Char('\n'));
    QVERIFY2(lines.value(1).contains(QStringLiteral(",停留所1,停留所400,400,L1,")), qPrintable(lines.value(1)));

    // Twelve trips of one pattern, each its own headsign: the first ten and how many more.
    QByteArray trips = "route_id,service_id,trip_id,trip_headsign\n", times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (int i = 0; i < 12; ++i) {
        const QByteArray n = QByteArray::number(i);
        trips += "R1,WD,T" + n + ",行先" + QByteArray::number(i % 11) + "\n";
        times += "T" + n + ",08:00:00,08:00:00,P1,1\nT" + n + ",08:05:00,08:05:00,P2,2\n";
    }
    QVERIFY(putFile(QDir(feed).filePath(QStringLiteral("trips.txt")), trips));
    QVERIFY(putFile(QDir(feed).filePath(QStringLiteral("stop_times.txt")), times));
    const QString out2 = tmp.filePath(QStringLiteral("out2"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), feed, out2}).status, 0);
    const QString routes = QString::fromUtf8(fileBytes(QDir(out2).filePath(QStringLiteral("routes.csv"))));
    QVERIFY2(routes.contains(QStringLiteral(",行先0/行先1/行先2/行先3/行先4/行先5/行先6/行先7/行先8/行先9 ほか1,")), qPrintable(routes));
    QVERIFY2(routes.contains(QStringLiteral(",T0;T1;T2;T3;T4;T5;T6;T7;T8;T9;T10;T11,")), qPrintable(routes));
}

void GtfsImportTest::handMadeWholeTable_data()
{
    QTest::addColumn<int>("tableStops");
    QTest::addColumn<int>("changedTicket"); // 0: none; else that ticket's fare at the last stop differs
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("agrees") << 45 << 0 << 0 << QStringLiteral("整理券45までの運賃表");
    QTest::newRow("ticket 41 is the table's own") << 45 << 41 << 0 << QStringLiteral("整理券45までの運賃表");
    QTest::newRow("ticket 40 disagrees with the CSV") << 45 << 40 << 1 << QStringLiteral("停留所45、整理券40の運賃");
    QTest::newRow("fewer stops") << 44 << 0 << 1 << QStringLiteral("停留所は44件で、CSV の45件と違います");
}

void GtfsImportTest::handMadeWholeTable()
{
    QFETCH(int, tableStops);
    QFETCH(int, changedTicket);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    QByteArray csv = "停留所名,整理券番号\n";
    kz::fare::FullFareTable table(tableStops, tableStops);
    for (int n = 1; n <= 45; ++n) {
        csv += "停" + QByteArray::number(n) + "," + QByteArray::number(n);
        for (int k = 1; k <= 40; ++k) csv += "," + QByteArray::number(k < n ? 100 * (n - k) : 0);
        csv += "\n";
        for (int k = 1; k < n; ++k) table.setFare(k, n, qint16(100 * (n - k)));
    }
    if (changedTicket) table.setFare(changedTicket, 45, 1);
    const QString in = tmp.filePath(QStringLiteral("in.csv"));
    const QString fares = tmp.filePath(QStringLiteral("table.csv"));
    QVERIFY(putFile(in, csv));
    QVERIFY(putFile(fares, table.toCsv()));
    const QString out = tmp.filePath(QStringLiteral("12.hy3"));
    const ToolRun r = runFareTool({QStringLiteral("import-csv"), QStringLiteral("--fares"), fares, in, out});
    QCOMPARE(r.status, status);
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
    const QString beside = tmp.filePath(QStringLiteral("12fares.csv"));
    if (status != 0) {
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(!QFileInfo::exists(beside));
        return;
    }
    QString error;
    const kz::fare::FullFareTable back = kz::fare::FullFareTable::load(beside, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(back.fare(41, 45), qint16(changedTicket == 41 ? 1 : 400));
    QCOMPARE(back.fare(1, 45), qint16(4400));
    QCOMPARE(back.stopCount(), 45);
    // Made again without --fares, the table beside is kept and named.
    const ToolRun again = runFareTool({QStringLiteral("import-csv"), in, out});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.err.contains(QStringLiteral("隣の運賃表「%1」は変えていません").arg(beside)), qPrintable(again.err));
    QCOMPARE(fileBytes(beside), back.toCsv());
}

// A feed may leave out fares altogether, and the import then writes the stops with empty fares and
// says so. Both files have to go: with the rules kept and fare_attributes.txt removed, the import
// is refused, as a row of the broken feeds expects.
void GtfsImportTest::stopsWithoutZoneOrRulesAreNoted()
{
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    QFile::remove(QDir(feed).filePath(QStringLiteral("fare_attributes.txt")));
    QFile::remove(QDir(feed).filePath(QStringLiteral("fare_rules.txt")));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.contains(QStringLiteral("運賃は空欄です")));
    // The tickets still count from 1 to 4; only the fare lists are empty.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("7.hy3"))),
             le16(4) + record(QStringLiteral("東町"), 1, {}) + record(QStringLiteral("西町"), 2, {})
                 + record(QStringLiteral("港"), 3, {}) + record(QStringLiteral("終点"), 4, {}));
    QVERIFY(fileBytes(QDir(out).filePath(QStringLiteral("routes.csv"))).contains("運賃の規則がないため運賃は空欄です"));
}

// Imports that must be refused. A problem with the feed or the output folder ends in status 1 and
// bad arguments in status 2. In either case the files that were there before must be left as they
// were.
class GtfsErrorTest : public QObject {
    Q_OBJECT
private slots:
    void brokenFeedsNameFileLineField_data();
    void brokenFeedsNameFileLineField();
    void damagedFeedsNeverCrash();
    void unusableFeeds_data();
    void unusableFeeds();
    void existingOutputsAreKeptWithoutForce();
    void badArguments_data();
    void badArguments();
};

// Each row replaces or removes a table of the basic feed and gives the start of the message
// expected, in the form file:line:field as far as the place is known. Lines count from 1 with the
// header as the first.
void GtfsErrorTest::brokenFeedsNameFileLineField_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // "-" removes the file
    QTest::addColumn<QString>("where");
    const QByteArray times = "trip_id,stop_id,stop_sequence\nT1,S1,1\n";
    QTest::newRow("missing file") << "trips.txt" << QByteArray("-") << "trips.txt: 必要なファイルがありません";
    // Two names separated by a space: the test applies the content to each, so both calendars are
    // removed. One of them alone would be enough for a feed.
    QTest::newRow("no calendar of either kind") << "calendar.txt calendar_dates.txt" << QByteArray("-") << "calendar.txt: calendar.txt と calendar_dates.txt のどちらもありません";
    QTest::newRow("missing column") << "stops.txt" << QByteArray("stop_id,zone_id\nS1,Z1\n") << "stops.txt:1:stop_name:";
    QTest::newRow("empty file") << "routes.txt" << QByteArray("") << "routes.txt: 空のファイル";
    QTest::newRow("unknown stop") << "stop_times.txt" << QByteArray(times + "T1,S9,2\n") << "stop_times.txt:3:stop_id: 停留所ID「S9」";
    QTest::newRow("unknown trip") << "stop_times.txt" << QByteArray(times + "T9,S1,2\n") << "stop_times.txt:3:trip_id:";
    QTest::newRow("sequence not a number") << "stop_times.txt" << QByteArray(times + "T1,S2,2a\n") << "stop_times.txt:3:stop_sequence:";
    QTest::newRow("sequence twice") << "stop_times.txt" << QByteArray(times + "T1,S2,1\n") << "stop_times.txt:3:stop_sequence:";
    QTest::newRow("unknown route") << "trips.txt" << QByteArray("route_id,service_id,trip_id\nR1,WD,T1\nR3,WD,T2\n") << "trips.txt:3:route_id:";
    QTest::newRow("unknown service") << "trips.txt" << QByteArray("route_id,service_id,trip_id\nR1,HOL,T1\n") << "trips.txt:2:service_id:";
    // The short table also leaves other stops of the basic feed undefined, so stop_times.txt no
    // longer fits it. The message must still name the duplicate in stops.txt.
    QTest::newRow("duplicate stop") << "stops.txt" << QByteArray("stop_id,stop_name\nS1,a\nS1,b\n") << "stops.txt:3:stop_id:";
    QTest::newRow("quote not closed") << "routes.txt" << QByteArray("route_id,route_long_name\nR1,\"東町線\nR2,港線\n") << "routes.txt:2:route_long_name: 引用符";
    QTest::newRow("text after a quote") << "routes.txt" << QByteArray("route_id,route_long_name\nR1,\"東\"町\n") << "routes.txt:2:route_long_name:";
    QTest::newRow("quoted line break counts lines") << "stops.txt" << QByteArray("stop_id,stop_name\nS1,\"a\nb\"\nS1,c\n") << "stops.txt:4:stop_id:";
    // These bytes are 東町 in code page 932, which do not form valid UTF-8.
    QTest::newRow("not UTF-8") << "stops.txt" << QByteArray("stop_id,stop_name\nS1,\x93\x8c\x92\xac\n") << "stops.txt:2:stop_name: UTF-8";
    QTest::newRow("bad date") << "calendar.txt" << QByteArray("service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\nWD,1,1,1,1,1,0,0,20250230,20251231\n") << "calendar.txt:2:start_date:";
    QTest::newRow("weekday flag 2") << "calendar.txt" << QByteArray("service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\nWD,1,2,1,1,1,0,0,20250101,20251231\n") << "calendar.txt:2:tuesday:";
    QTest::newRow("exception type 3") << "calendar_dates.txt" << QByteArray("service_id,date,exception_type\nWD,20250101,3\n") << "calendar_dates.txt:2:exception_type:";
    QTest::newRow("fare beyond 16 bits") << "fare_attributes.txt" << QByteArray("fare_id,price\nF150,150\nF200,40000\n") << "fare_attributes.txt:3:price:";
    QTest::newRow("fare in sen") << "fare_attributes.txt" << QByteArray("fare_id,price\nF150,150.5\n") << "fare_attributes.txt:2:price:";
    QTest::newRow("rule of unknown fare") << "fare_rules.txt" << QByteArray("fare_id,origin_id,destination_id\nF999,Z1,Z1\n") << "fare_rules.txt:2:fare_id:";
    QTest::newRow("rule of unknown zone") << "fare_rules.txt" << QByteArray("fare_id,origin_id,destination_id\nF150,Z1,Z1\nF150,Z9,Z1\n") << "fare_rules.txt:3:origin_id:";
    QTest::newRow("rules without fares") << "fare_attributes.txt" << QByteArray("-") << "fare_attributes.txt: 必要なファイル";
    QTest::newRow("translation of unknown stop") << "translations.txt" << QByteArray("table_name,field_name,language,translation,record_id\nstops,stop_name,ja-Hrkt,x,S9\n") << "translations.txt:2:record_id:";
    QTest::newRow("translation without a form") << "translations.txt" << QByteArray("lang,translation\nja-Hrkt,x\n") << "translations.txt:1:table_name:";
    // The length is given because the first byte is zero, and a plain string constructor would
    // stop there and make an empty file. Which line is at fault is left open, so only the file
    // name is expected.
    QTest::newRow("junk bytes") << "stop_times.txt" << QByteArray("\x00\xff\xfe,\"\x01\n\n\"\"\"\x80", 12) << "stop_times.txt:";
    // With the comma after S1 there are 1001 commas and so 1002 fields, just over the limit of
    // 1000 that the message states.
    QTest::newRow("too many fields") << "stops.txt" << QByteArray("stop_id,stop_name\nS1,a" + QByteArray(1000, ',') + "\n") << "stops.txt:2: 項目が多すぎます（1000個まで）";
    QTest::newRow("line too long") << "stops.txt" << QByteArray("stop_id,stop_name\nS1," + QByteArray(1100000, 'a') + "\n") << "stops.txt:2: 行が長すぎます";
}

void GtfsErrorTest::brokenFeedsNameFileLineField()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, where);
    QTemporaryDir tmp;
    const QString feed = copyFeed(tmp.path());
    for (const QString &name : file.split(QLatin1Char(' '))) {
        const QString path = QDir(feed).filePath(name);
        // A single "-" cannot be mistaken for a table, since even an empty file is a case of its
        // own and is written out as such.
        if (content == "-") QVERIFY(QFile::remove(path));
        else QVERIFY(putFile(path, content));
    }
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(where), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("何も書き込んでいません")));
    // The folder itself must be absent too, which shows that the feed is checked in full before
    // any output is created.
    QVERIFY(!QFileInfo::exists(out));
}

// Each table of the basic feed cut short or with bytes overwritten, from a fixed seed: the import either
// succeeds or refuses with a place in the feed, and writes nothing when it refuses.
void GtfsErrorTest::damagedFeedsNeverCrash()
{
    // With a fixed seed and a sorted list of tables the same damage is done on every run, so a
    // failure can be repeated.
    QRandomGenerator random(1414);
    const QStringList tables = QDir(QStringLiteral(KZ_GTFS_FEEDS "/basic")).entryList(QDir::Files);
    // If the feed folder were not found the list would be empty and the loops would pass without
    // trying anything.
    QVERIFY(tables.size() >= 10);
    int refused = 0;
    for (const QString &table : tables)
        for (int round = 0; round < 12; ++round) {
            QTemporaryDir tmp;
            const QString feed = copyFeed(tmp.path());
            const QString path = QDir(feed).filePath(table);
            QByteArray data = fileBytes(path);
            // Rounds 0, 3, 6 and 9 cut the table. bounded() stays below its argument, so at least
            // one byte goes, and the table may end up empty.
            if (round % 3 == 0) data.truncate(random.bounded(int(data.size())));
            const int flips = 1 + random.bounded(4);
            // The cut may have left nothing, and then there is no position to choose, so the loop
            // stops at once.
            for (int i = 0; i < flips && !data.isEmpty(); ++i)
                data[random.bounded(int(data.size()))] = char(random.bounded(256));
            QVERIFY(putFile(path, data));
            const QString out = tmp.filePath(QStringLiteral("out"));
            const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
            // Damage can fall where it does no harm, for example a changed letter in a name, so
            // success is allowed. Status 2 is not: it stands for bad arguments, and these are
            // good.
            QVERIFY2(r.status == 0 || r.status == 1, qPrintable(table + r.err));
            if (r.status == 1) {
                ++refused;
                QVERIFY2(r.err.contains(QStringLiteral("何も書き込んでいません")), qPrintable(r.err));
                QVERIFY(!QFileInfo::exists(out));
            }
        }
    // Shows that some of the damage was refused; otherwise the checks inside the branch would
    // never have run.
    QVERIFY(refused > 0);
}

// The kind is both the row's name and the switch that tells the test how to spoil the feed, so the
// two functions must use the same words. Some messages end with the reason given by libzip or the
// system.
void GtfsErrorTest::unusableFeeds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("where");
    QTest::newRow("missing") << "missing" << "feed: フィードが見つかりません。";
    QTest::newRow("empty file") << "empty file" << "feed: zip として読めません（Not a zip archive）。";
    // The text stops at the opening bracket, which leaves open what reason libzip gives for half
    // an archive.
    QTest::newRow("cut zip") << "cut zip" << "feed: zip として読めません（";
    QTest::newRow("unreadable zip") << "unreadable zip" << "feed: zip として読めません（Can't open file: Permission denied）。";
    QTest::newRow("zip without trips.txt") << "zip without trips.txt" << "trips.txt: 必要なファイルがありません。";
    // A folder of that name counts as a missing file, not as one that cannot be opened.
    QTest::newRow("a folder for stops.txt") << "a folder for stops.txt" << "stops.txt: 必要なファイルがありません。";
    QTest::newRow("unreadable stops.txt") << "unreadable stops.txt" << "stops.txt: 開けません（Permission denied）。";
}

void GtfsErrorTest::unusableFeeds()
{
    QFETCH(QString, kind);
    QFETCH(QString, where);
    QTemporaryDir tmp;
    const QString basic = QStringLiteral(KZ_GTFS_FEEDS "/basic");
    QString feed = tmp.filePath(QStringLiteral("feed"));
    if (kind == u"empty file") QVERIFY(putFile(feed, {}));
    if (kind == u"cut zip" || kind == u"unreadable zip") {
        QVERIFY(makeZip(feed, basic, QString()));
        // A zip keeps its directory of entries at the end, so cutting off the second half takes
        // that away.
        if (kind == u"cut zip") QVERIFY(QFile(feed).resize(QFileInfo(feed).size() / 2));
    }
    if (kind == u"zip without trips.txt") {
        const QString copy = copyFeed(tmp.path());
        QVERIFY(QFile::remove(QDir(copy).filePath(QStringLiteral("trips.txt"))));
        QVERIFY(makeZip(feed, copy, QString()));
    }
    if (kind == u"a folder for stops.txt" || kind == u"unreadable stops.txt") {
        feed = copyFeed(tmp.path());
        const QString stops = QDir(feed).filePath(QStringLiteral("stops.txt"));
        if (kind == u"a folder for stops.txt") QVERIFY(QFile::remove(stops) && QDir().mkdir(stops));
        else QVERIFY(kztest::makeUnreadable(stops));
    }
    // Optional because only the unreadable kinds need another user: root would open the files in
    // spite of their permissions. Files and permissions have to be prepared before this object is
    // made.
    std::optional<kztest::NotRoot> user;
    if (kind.startsWith(u"unreadable")) {
        if (kind == u"unreadable zip") QVERIFY(kztest::makeUnreadable(feed));
        // The feed's folder is reachable by the user nobody.
        QVERIFY(QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFile::ExeOther | QFile::ReadOther));
        user.emplace();
        QVERIFY(user->ok());
    }
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    // Ends the other user's part as soon as the import is done, before any check can leave the
    // function.
    user.reset();
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("を取り込めません。何も書き込んでいません。")) && r.err.contains(where), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(out));
}

// One existing file among those to be written is enough to stop the whole import, so a folder
// never ends up half old and half new. With --force the same call replaces the file.
void GtfsErrorTest::existingOutputsAreKeptWithoutForce()
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QVERIFY(putFile(QDir(out).filePath(QStringLiteral("7.hy3")), "mine"));
    const QString feed = QStringLiteral(KZ_GTFS_FEEDS "/basic");
    const ToolRun kept = runFareTool({QStringLiteral("import-gtfs"), feed, out});
    QCOMPARE(kept.status, 1);
    QVERIFY2(kept.err.contains(QStringLiteral("7.hy3")) && kept.err.contains(QStringLiteral("--force")), qPrintable(kept.err));
    QCOMPARE(outputFiles(out), QStringList{QStringLiteral("7.hy3")});
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("7.hy3"))), QByteArray("mine"));

    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), QStringLiteral("--force"), feed, out}).status, 0);
    // The file now starts with the record count 4 where the bytes of "mine" stood.
    QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("7.hy3"))).left(2), le16(4));
    // Eleven is three files for each of the three patterns plus the two summaries.
    QCOMPARE(outputFiles(out).size(), 11); // no temporary files left beside them

    QVERIFY(putFile(tmp.filePath(QStringLiteral("plain")), "x"));
    // --force is not given here, and the plain file must neither be replaced by a folder nor
    // changed.
    const ToolRun plain = runFareTool({QStringLiteral("import-gtfs"), feed, tmp.filePath(QStringLiteral("plain"))});
    QCOMPARE(plain.status, 1);
    QVERIFY2(plain.err.contains(QStringLiteral("はフォルダーではありません")), qPrintable(plain.err));
    QCOMPARE(fileBytes(tmp.filePath(QStringLiteral("plain"))), QByteArray("x"));
    QCOMPARE(runFareTool({QStringLiteral("import-gtfs"), tmp.filePath(QStringLiteral("nothing")), tmp.filePath(QStringLiteral("o2"))}).status, 1);
    // Unlike the missing feed above, this one exists and has content, but it is no archive.
    QVERIFY(putFile(tmp.filePath(QStringLiteral("junk.zip")), QByteArray(3000, 'z')));
    const ToolRun junk = runFareTool({QStringLiteral("import-gtfs"), tmp.filePath(QStringLiteral("junk.zip")), tmp.filePath(QStringLiteral("o3"))});
    QCOMPARE(junk.status, 1);
    QVERIFY2(junk.err.contains(QStringLiteral("zip として読めません")), qPrintable(junk.err));
}

// The message column holds the part of the text that names the mistake: the option, the value as
// typed, or the rule that was broken.
void GtfsErrorTest::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString feed = QStringLiteral(KZ_GTFS_FEEDS "/basic");
    QTest::newRow("one argument") << QStringList{feed} << "2つを指定";
    QTest::newRow("three arguments") << QStringList{feed, "a", "b"} << "2つを指定";
    QTest::newRow("unknown option") << QStringList{feed, "out", "--fast"} << "--fast";
    QTest::newRow("date missing") << QStringList{feed, "out", "--date"} << "--date には";
    QTest::newRow("date not a day") << QStringList{feed, "out", "--date", "20250230"} << "20250230";
    // The form with an equals sign is understood, since the message quotes the value alone; it is
    // the hyphens in the date that are refused.
    QTest::newRow("date in another form") << QStringList{feed, "out", "--date=2025-05-05"} << "2025-05-05";
    QTest::newRow("date twice") << QStringList{feed, "out", "--date", "20250505", "--date", "20250506"} << "1回だけ";
}

void GtfsErrorTest::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    for (QString &a : args)
        if (a == QLatin1String("out")) a = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = runFareTool(QStringList{QStringLiteral("import-gtfs")} + args);
    // Status 2 sets a wrong command line apart from a feed that cannot be imported, which gives 1.
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("out"))));
}

class NearestTest : public QObject {
    Q_OBJECT
private slots:
    void nearestCharacters_data();
    void nearestCharacters();
};

// Each row has a text from a feed, the text the board should show and the replacements to be
// reported. Characters that code page 932 holds, such as ① and half-width ｱ, must come through
// untouched and unreported.
void NearestTest::nearestCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("held as it is") << "東町①ｱ～" << "東町①ｱ～" << QStringList{};
    // か and the separate mark U+3099 are joined to the single character が. The text stays the
    // same, so no change is reported.
    QTest::newRow("separate voicing mark") << QStringLiteral("か\u3099い") << "がい" << QStringList{};
    // A character replaced twice is reported once.
    QTest::newRow("known variant, twice") << "𠮷野𠮷" << "吉野吉" << QStringList{"𠮷→吉"};
    QTest::newRow("variants") << "鷗外・剝・頰" << "鴎外・剥・頬" << QStringList{"鷗→鴎", "剝→剥", "頰→頬"};
    QTest::newRow("hiragana vu") << "ゔぁ" << "ヴぁ" << QStringList{"ゔ→ヴ"};
    QTest::newRow("accents") << "Café Ōta" << "Cafe Ota" << QStringList{"é→e", "Ō→O"};
    // One character may become several: U+2474 turns into the three characters (1).
    QTest::newRow("compatibility form") << QStringLiteral("\u2474") << "(1)" << QStringList{QStringLiteral("\u2474→(1)")};
    // The bus is a pair of UTF-16 units, and it must give one 〓, not two.
    QTest::newRow("nothing near") << QStringLiteral("港\U0001F68C") << "港〓" << QStringList{QStringLiteral("\U0001F68C→〓")};
    // A control character cannot be shown in a message, so it is reported by a general name
    // instead of by itself.
    QTest::newRow("control character") << QStringLiteral("東\t町") << "東 町" << QStringList{"制御文字→空白"};
}

void NearestTest::nearestCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, board);
    QFETCH(QStringList, changes);
    QStringList got;
    const QString out = kz::gtfs::boardText(text, &got);
    QCOMPARE(out, board);
    QCOMPARE(got, changes);
    // Holds for every row: whatever was replaced, the result must fit code page 932, or a stop
    // name could not be written to a .hy3 file.
    QVERIFY(kz::cp932::canEncode(out));
}

int main(int argc, char **argv)
{
    return kztest::runEach<QCoreApplication, GtfsImportTest, GtfsErrorTest, NearestTest, ImportSwapTest>(argc, argv);
}

#include "tst_gtfs.moc"
