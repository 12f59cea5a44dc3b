// Romanisation, the names file, the board settings file, the grid and the cycle.
#include "testrun.h"

#include "board/boardsettings.h"
#include "lcd/lcdlayout.h"
#include "lcd/romaji.h"
#include "lcd/stopnames.h"
#include "platform/cp932.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace kz;
using namespace kz::lcd;

// Both tests here are driven by tables: Qt Test runs names() once for each row of names_data(),
// and syllables() likewise. The first goes through romanisedName with a name and its reading, the
// second through hepburn with kana alone, so a row that fails in both points at the spelling of
// the syllables and not at the parting into words.
class TestRomaji : public QObject {
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("english");
        // The expected text passes through fromLatin1, so it must stay plain ASCII or be escaped
        // as Latin-1; a letter with a macron typed here would come out as several wrong
        // characters.
        const auto row = [](const char *tag, const char16_t *name, const char16_t *reading, const char *english) {
            QTest::newRow(tag) << QString::fromUtf16(name) << QString::fromUtf16(reading) << QString::fromLatin1(english);
        };
        // The reading is all hiragana, so only the katakana in the name tells that たーみなる is a
        // loanword. That part becomes Terminal, the rest is spelled as Higashimachi.
        row("kanji and a loanword, hiragana reading", u"東町ターミナル", u"ひがしまちたーみなる", "Higashimachi Terminal");
        // Both "ou" of トウキョウ fold to a single o without a mark. The next two rows ask the same of
        // a doubled オ.
        row("long o as one letter", u"東京", u"トウキョウ", "Tokyo");
        row("oo", u"大阪", u"オオサカ", "Osaka");
        row("oo inside", u"大井", u"オオイ", "Oi");
        row("a park ending the name is translated", u"中央公園", u"チュウオウコウエン", "Central Park");
        row("n before b stays n", u"新橋", u"シンバシ", "Shinbashi");
        row("shin before a place name", u"新大阪", u"シンオオサカ", "Shin-Osaka");
        // Two rules meet: オオ folds to one o, and the apostrophe keeps the n of ホン from reading as
        // the syllable "no".
        row("n before a vowel", u"本荘", u"ホンオオ", "Hon'o");
        row("n before y", u"本山", u"ホンヤマ", "Hon'yama");
        row("small tsu doubles", u"札幌", u"サッポロ", "Sapporo");
        // Hepburn doubles ch as "tch", not "cch", so the small tsu cannot simply repeat the letter
        // that follows it.
        row("small tsu before ch", u"抹茶", u"マッチャ", "Matcha");
        row("shi chi tsu fu ji", u"藤沢辻堂", u"フジサワツジドウ", "Fujisawatsujido");
        row("y-sounds", u"原宿", u"はらじゅく", "Harajuku");
        row("sha sho", u"社会保険事務所", u"シャカイホケンジムショ", "Shakaihokenjimusho");
        row("dzu and ji of d", u"鼓ヶ滝", u"ツヅミガタキ", "Tsuzumigataki");
        // Only o followed by o or u is a long o. In ナガオ the o comes after an a and stays, giving
        // Nagao.
        row("o after a", u"長尾台", u"ナガオダイ", "Nagaodai");
        row("two loanwords in one run", u"駅前バスターミナル", u"エキマエバスターミナル", "Ekimae Bus Terminal");
        row("loanword first", u"ニュータウン中央", u"ニュータウンチュウオウ", "New Town Chuo");
        // A katakana word without a translation is spelled like other kana, its long marks
        // dropped, and 前 is still set off with a hyphen.
        row("unknown katakana word by Hepburn", u"ファミリーマート前", u"ファミリーマートマエ", "Famirimato-mae");
        row("reading with a space", u"県庁 前", u"けんちょう まえ", "Kencho-mae");
        // The name has センター, but the reading has nothing that spells it. The reading wins, so no
        // "Center" may slip in from the name.
        row("the reading where it does not spell the name's katakana", u"センター前", u"ちゅうおうまえ", "Chuo-mae");
        // The number is written in figures in front of the hyphen: にちょうめ becomes 2-chome. The two
        // rows after it give the same number in kanji and in full-width digits.
        row("block number", u"本町2丁目", u"ほんまちにちょうめ", "Honmachi 2-chome");
        row("block number in kanji", u"銀座十一丁目", u"ギンザジュウイッチョウメ", "Ginza 11-chome");
        row("block number, full-width", u"緑ヶ丘４丁目", u"みどりがおかよんちょうめ", "Midorigaoka 4-chome");
        // In half-width kana the voicing mark is a character of its own, as in ｼﾞ, and has to be
        // joined to the kana before it ahead of any spelling.
        row("half-width kana of a feed", u"西八王子駅南口", u"ﾆｼﾊﾁｵｳｼﾞｴｷﾐﾅﾐｸﾞﾁ", "Nishi-Hachioji Station South Exit");
        row("half-width katakana in the name", u"ﾊﾞｽﾀｰﾐﾅﾙ前", u"ばすたーみなるまえ", "Bus Terminal-mae");
        // As signs write them: parted at the common words, the common nouns translated where they
        // end the name, letters and digits as written.
        row("block number, long mark", u"本町2丁目", u"ホンマチニチョーメ", "Honmachi 2-chome");
        // Here まち is cut off as "-machi" because 大坪 is a name of two kanji. 本町, with a single
        // kanji before it, stays whole as Honmachi in the rows above.
        row("machi and block number, long marks", u"大坪町1丁目", u"おーつぼまちいっちょーめ", "Otsubo-machi 1-chome");
        row("cho before a name", u"石川町元気会館前", u"イシカワチョウゲンキカイカンマエ", "Ishikawa-cho Genki Kaikan-mae");
        // 駅前 at the end of a longer name gives "Station" and the "front" is dropped. Standing
        // alone, further down, it is spelled out as Ekimae, since there would be no name left to
        // put before Station.
        row("station front", u"室蘭駅前", u"ムロランエキマエ", "Muroran Station");
        row("station and its exit", u"東室蘭駅西口", u"ヒガシムロランエキニシグチ", "Higashi-Muroran Station West Exit");
        row("station front, long mark", u"東京駅前", u"トーキョーエキマエ", "Tokyo Station");
        // コウエン is translated only where it ends the name. With 前 after it the word is spelled
        // Koen; the next row has the same park without 前 and gets Park. The police station,
        // hospital and city hall rows come in the same pairs.
        row("park before mae", u"南公園前", u"ミナミコウエンマエ", "Minami Koen-mae");
        row("park ending the name", u"南公園", u"みなみこうえん", "Minami Park");
        row("police station before mae", u"室蘭警察署前", u"ムロランケイサツショマエ", "Muroran Keisatsusho-mae");
        row("police station, MeCab's long marks", u"室蘭警察署", u"ムロランケーサツショ", "Muroran Police Station");
        row("hospital before mae", u"市立病院前", u"シリツビョウインマエ", "Shiritsu Byoin-mae");
        row("city hospital", u"高岡市民病院", u"タカオカシミンビョーイン", "Takaoka City Hospital");
        row("city hall", u"室蘭市役所", u"むろらんしやくしょ", "Muroran City Hall");
        row("city hall before mae", u"市役所前", u"シヤクショマエ", "Shiyakusho-mae");
        row("elementary school", u"高砂小学校", u"タカサゴショウガッコウ", "Takasago Elementary School");
        row("office", u"室蘭営業所", u"ムロランエイギョウショ", "Muroran Office");
        row("office, long marks", u"室蘭営業所", u"ムロランエーギョーショ", "Muroran Office");
        row("shrine entrance", u"畑森神社入口", u"ハタモリジンジャイリグチ", "Hatamori Jinja Iriguchi");
        row("entrance", u"水元入口", u"みずもといりぐち", "Mizumoto Iriguchi");
        row("dori", u"中央通", u"チュウオウドオリ", "Chuo-dori");
        row("bashi after a name", u"常盤橋", u"トキワバシ", "Tokiwa-bashi");
        // The reading spells the letters out as エヌエイチケー, which by itself would romanise to a long
        // string of syllables. The letters are taken from the name, and that stretch of the
        // reading is used up by them.
        row("letters as written", u"NHK前", u"エヌエイチケーマエ", "NHK-mae");
        row("letters and a loanword", u"JXTGエネルギー前", u"ジェイエックスティージーエネルギーマエ", "JXTG Energy-mae");
        row("full-width letters", u"ＮＨＫ前", u"えぬえいちけーまえ", "NHK-mae");
        row("digits as written", u"しんた21前", u"シンタニジュウイチマエ", "Shinta 21-mae");
        // The に of ダイニ belongs to the digit and must not appear again beside it: "Dai 2", not "Dai
        // ni 2".
        row("digits whatever the reading", u"第2工場", u"ダイニコウジョウ", "Dai 2 Kojo");
        row("loanwords part by part", u"フェリーターミナル", u"フェリーターミナル", "Ferry Terminal");
        row("a loanword beside an unknown katakana word", u"イオンモール前", u"イオンモールマエ", "Ion Mall-mae");
        // The ビル inside アサビル is left as biru, while パーク after it is still found and translated. A
        // match in the middle of an unknown word would cut that word in pieces.
        row("a short loanword inside an unknown word is none", u"アサビルパーク", u"アサビルパーク", "Asabiru Park");
        row("block number before more of the name", u"本町3丁目北", u"ほんまちさんちょうめきた", "Honmachi 3-chome Kita");
        row("station in brackets", u"室蘭駅（東口）", u"むろらんえきひがしぐち", "Muroran Station East Exit");
        row("higashi before a place", u"東室蘭", u"ひがしむろらん", "Higashi-Muroran");
        row("higashi before a one-kanji name", u"東本町", u"ひがしほんまち", "Higashi-Honmachi");
        row("north exit alone", u"北口", u"キタグチ", "Kitaguchi");
        row("block number alone", u"八丁目", u"ハッチョーメ", "8-chome");
        // The order matters: here 前 comes before 駅 and belongs to the station's name, so it is
        // kept as "-mae", unlike 駅前, where it is dropped.
        row("mae in a station's name", u"成城学園前駅", u"セイジョーガクエンマエエキ", "Seijogakuen-mae Station");
        row("station front alone", u"駅前", u"エキマエ", "Ekimae");
        // Two numbered parts in one name: ヨジョー gives 4-jo and サンチョーメ gives 3-chome, and each
        // direction before them stands as a word of its own.
        row("streets of a grid", u"北4条西3丁目", u"キタヨジョーニシサンチョーメ", "Kita 4-jo Nishi 3-chome");
        // The kanji number of 七条 stays in words as Shichijo, whereas 八丁目 above turns into 8-chome.
        row("a street and a place", u"七条大宮", u"シチジョーオーミヤ", "Shichijo Omiya");
        row("a street and a place, spelled", u"七条大宮", u"しちじょうおおみや", "Shichijo Omiya");
        row("a street before a block", u"北4条西3丁目", u"きたよじょうにしさんちょうめ", "Kita 4-jo Nishi 3-chome");
        row("a direction inside the name before a block", u"大通西4丁目", u"おおどおりにしよんちょうめ", "Odori Nishi 4-chome");
        // The 西 in the middle of 大西町 is part of the place name, so no word break is made at it. In
        // the row before, 西 stands directly in front of a block number and is parted.
        row("a direction inside a place name stays in it", u"大西町", u"おおにしまち", "Onishi-machi");
        // The single ノ is katakana but stands between kanji as part of the name, so it must not be
        // treated as the start of a loanword.
        row("katakana standing in for a kanji", u"日ノ出町", u"ヒノデチョー", "Hinode-cho");
        row("one-kanji name with its machi, then more", u"出町柳駅前", u"デマチヤナギエキマエ", "Demachiyanagi Station");
        // The reading is romanised even when it has nothing to do with the name; no attempt is
        // made to correct it.
        row("a reading that is not the name's", u"東町", u"ニシ", "Nishi");
        // Without a reading the result is empty. Kanji alone are never guessed at.
        row("no reading", u"東町", u"", "");
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, reading);
        QFETCH(QString, english);
        QCOMPARE(romanisedName(name, reading), english);
    }

    void syllables_data()
    {
        QTest::addColumn<QString>("kana");
        QTest::addColumn<QString>("roman");
        QTest::newRow("ti di of loanwords") << QStringLiteral("ティディ") << QStringLiteral("tidi");
        QTest::newRow("fa fi fe fo") << QStringLiteral("ファフィフェフォ") << QStringLiteral("fafifefo");
        QTest::newRow("we wo") << QStringLiteral("ウェウォ") << QStringLiteral("wewo");
        // Only long o and long u are shortened. "ei" and "ii" keep both letters, so めい is mei and
        // にい is nii.
        QTest::newRow("ei and ii stay") << QStringLiteral("めいじにいがた") << QStringLiteral("meijiniigata");
        QTest::newRow("uu") << QStringLiteral("じゅうじ") << QStringLiteral("juji");
        QTest::newRow("long mark") << QStringLiteral("ルーム") << QStringLiteral("rumu");
        // A small tsu doubles the consonant after it; at the end there is none, so it adds
        // nothing.
        QTest::newRow("tsu at the end") << QStringLiteral("あっ") << QStringLiteral("a");
        QTest::newRow("other characters pass") << QStringLiteral("だい2") << QStringLiteral("dai2");
    }
    void syllables()
    {
        QFETCH(QString, kana);
        QFETCH(QString, roman);
        QCOMPARE(hepburn(kana), roman);
    }
};

// Tests of the CSV table that gives a stop's reading and its names in other languages. Most go
// through parse() on bytes in memory and then ask by name; several also write the table with
// toCsv() and parse that again, so reading and writing are held to the same rules of quoting.
class TestStopNames : public QObject {
    Q_OBJECT
private slots:
    void headerNamesTheColumns()
    {
        StopNames n;
        // The file has a byte-order mark, a quoted name with a comma in it and quotes doubled
        // inside a quoted field. If the mark were kept, the first column would not be recognised
        // as "name".
        const QByteArray file = "\xEF\xBB\xBFname,reading,ko,en,th\n"
                                "東町,ひがしまち,동정,Higashi-machi,ฮิงาชิมาจิ\n"
                                "\"駅前, 北口\",えきまえ,,\"Station \"\"North\"\"\",\n";
        QVERIFY(n.parse(file));
        QCOMPARE(n.rows().size(), std::size_t(2));
        QCOMPARE(n.reading(QStringLiteral("東町")), QStringLiteral("ひがしまち"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("ko")), QStringLiteral("동정"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("th")), QStringLiteral("ฮิงาชิมาจิ"));
        QCOMPARE(n.name(QStringLiteral("駅前, 北口"), QStringLiteral("en")), QStringLiteral("Station \"North\""));
        // An empty field counts as no name in that language, the same answer as for a missing one.
        QCOMPARE(n.name(QStringLiteral("駅前, 北口"), QStringLiteral("ko")), QString());
        QVERIFY(n.languages().contains(QStringLiteral("th")));
        QCOMPARE(n.find(QStringLiteral("西町")), nullptr);
    }

    void withoutHeaderTheStandardOrder()
    {
        StopNames n;
        // Without a header the columns are name, reading, en, zh-Hans, zh-Hant, ko. The row also
        // ends in CR LF and is followed by a blank line, so the last field must not keep the CR.
        QVERIFY(n.parse("東町,ひがしまち,Higashimachi,东町,東町站,히가시마치\r\n\r\n"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("zh-Hans")), QStringLiteral("东町"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("zh-Hant")), QStringLiteral("東町站"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("ko")), QStringLiteral("히가시마치"));
    }

    void writtenFileReadsBack()
    {
        StopNames n;
        n.add({QStringLiteral("東町"), QStringLiteral("ひがしまち"), {{QStringLiteral("en"), QStringLiteral("Higashimachi")}}});
        // Leading space, comma, quotes and a line break all in one name: written without quotes it
        // would split into several fields and rows. Its language, vi, is not in the standard order
        // and needs a column of its own.
        n.add({QStringLiteral(" 駅前,\"北\"\n"), QString(), {{QStringLiteral("vi"), QStringLiteral("Ga")}}});
        n.add({QStringLiteral("東町"), QStringLiteral("にせもの"), {}}); // a name twice: the first stays
        const QByteArray csv = n.toCsv();
        // The standard languages get their columns even when no row uses them, and further ones
        // such as vi follow.
        QVERIFY(csv.startsWith("name,reading,en,zh-Hans,zh-Hant,ko,vi\n"));
        StopNames back;
        QVERIFY(back.parse(csv));
        QCOMPARE(back.rows().size(), std::size_t(2));
        QCOMPARE(back.reading(QStringLiteral("東町")), QStringLiteral("ひがしまち"));
        QCOMPARE(back.name(QStringLiteral(" 駅前,\"北\"\n"), QStringLiteral("vi")), QStringLiteral("Ga"));
        // Writing is stable: saving what was just read changes no byte.
        QCOMPARE(back.toCsv(), csv);
    }

    // A byte-order mark inside the file (files joined) is no part of a name, and the file written
    // from what was read reads back the same.
    void aByteOrderMarkInsideIsNoCharacter()
    {
        StopNames n;
        // One mark stands at the start of a row, the other between the CR and the LF that end the
        // last row. Taking the second one out changes which characters touch, which is why the
        // test then writes and reads the table twice over.
        QVERIFY(n.parse("name,reading\n\xEF\xBB\xBF\xE6\x9D\xB1\xE7\x94\xBA,ひがしまち\nn\r\xEF\xBB\xBF\n"));
        QCOMPARE(n.rows().size(), std::size_t(2));
        QCOMPARE(n.reading(QStringLiteral("東町")), QStringLiteral("ひがしまち"));
        StopNames back;
        QVERIFY(back.parse(n.toCsv()));
        QCOMPARE(back.toCsv(), n.toCsv());
    }

    // One bad row costs that row only.
    void badRowsAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("faults");
        QTest::addColumn<int>("firstLine");
        // "faults" counts the bad rows, not the lines they cover. "firstLine" is the line where
        // the first one starts, counted from 1 with the header included, and is 0 when there is
        // none. "why" is a piece of the reason given.
        QTest::addColumn<QString>("why");
        const QStringList both{QStringLiteral("東町"), QStringLiteral("北町")};
        // Taken literally, the open quote would run on and swallow the 北町 row too. The damage has
        // to end so that 北町 is still read.
        QTest::newRow("quote left open") << QByteArray("name,reading\n東町,ひがし\n\"西町,にし\n北町,きた\n") << both << 1 << 3
                                         << QStringLiteral("引用符");
        QTest::newRow("two quotes left open") << QByteArray("name,reading\n東町,ひがし\n\"西町,にし\n\"南町,みなみ\n北町,きた\n")
                                              << both << 1 << 3 << QStringLiteral("引用符");
        QTest::newRow("text after a closing quote, a quote open to the end") << QByteArray("name,reading\n東町,ひがし\n\"西町,にし\n\"南町\"\"\n北町,きた\n\"中町\n")
                                                     << both << 2 << 3 << QStringLiteral("引用符");
        // The comma in "Station, West" is not quoted, so the row has four fields under three
        // headings. Dropping it is better than storing a cut-off name.
        QTest::newRow("a field more than the header") << QByteArray("name,reading,en\n東町,ひがし,Higashi\n西町,にし,Station, West\n北町,きた,\n")
                                                      << both << 1 << 3 << QStringLiteral("列が見出しより多く");
        // Spreadsheets pad rows with commas. Surplus fields that are empty lose nothing, and a row
        // shorter than the header is accepted as well.
        QTest::newRow("empty fields more are no fault") << QByteArray("name,reading,en\n東町,ひがし,Higashi,,\n北町,きた\n")
                                                        << both << 0 << 0 << QString();
        QTest::newRow("more fields than a row can have") << QByteArray("東町,ひがし\n西町") + QByteArray(",a").repeated(80) + "\n北町,きた\n"
                                                         << both << 1 << 2 << QStringLiteral("64");
        QTest::newRow("a byte that is no character") << QByteArray("name,reading\n東町,ひがし\n西\xFF町,にし\n北町,きた\n") << both << 1
                                                     << 3 << QStringLiteral("バイト");
        // \x93 and \x8C can only continue a character in UTF-8, never begin one, so the row is
        // bad.
        QTest::newRow("a bad byte after a BOM") << QByteArray("\xEF\xBB\xBFname,reading\n東町,ひがし\n\x93\x8C,x\n北町,きた\n") << both
                                                << 1 << 3 << QStringLiteral("バイト");
        QTest::newRow("bad header: rows read in the standard order") << QByteArray("\"name,reading\n東町,ひがし\n北町,きた\n") << both
                                                                      << 1 << 1 << QStringLiteral("引用符");
    }
    void badRowsAreSkipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, kept);
        QFETCH(int, faults);
        QFETCH(int, firstLine);
        QFETCH(QString, why);
        StopNames n;
        QVERIFY(n.parse(bytes));
        QStringList names;
        for (const StopNameRow &r : n.rows()) names << r.name;
        QCOMPARE(names, kept);
        // Checking the reading, not just the name, shows that the row after a bad one did not have
        // its fields shifted.
        QCOMPARE(n.reading(QStringLiteral("北町")), QStringLiteral("きた"));
        QCOMPARE(n.faults().rows, faults);
        QCOMPARE(n.faults().firstLine, firstLine);
        const QString message = n.faultMessage(QStringLiteral("/f/12names.csv"));
        // No faults must mean no message, so a caller can test the text for being empty.
        QCOMPARE(message.isEmpty(), faults == 0);
        if (faults > 0) {
            QVERIFY2(message.contains(QStringLiteral("/f/12names.csv")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("%1 行目").arg(firstLine)), qPrintable(message));
            QVERIFY2(n.faults().firstWhy.contains(why), qPrintable(n.faults().firstWhy));
        }
        // What is written of it reads back whole.
        StopNames back;
        // Bad rows were never stored, so the written file has none of them and must parse without
        // a fault.
        QVERIFY(back.parse(n.toCsv()));
        QCOMPARE(back.faults().rows, 0);
        QCOMPARE(back.rows().size(), n.rows().size());
    }

    void tooBigIsRefused()
    {
        StopNames n;
        QString error;
        // One such line is 23 bytes: 6 for the name, 15 for the reading, a comma and a line feed.
        // Repeating it a twentieth of the limit plus one times gives about 15 percent too much.
        QVERIFY(!n.parse(QByteArray("東町,ひがしまち\n").repeated(StopNames::kMaxFileBytes / 20 + 1), &error));
        QVERIFY2(error.contains(QStringLiteral("4 MiB")), qPrintable(error));
        // Refusal is complete: nothing from the start of the file is kept.
        QVERIFY(n.isEmpty());
    }

    // A names file as a spreadsheet on Windows saves it.
    void codePage932_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cp932");
        QTest::addColumn<int>("faults");
        // Half-width kana take one byte each in code page 932 and kanji two, so the ﾊﾞｽ停 row mixes
        // both widths within one name.
        const QString text = QStringLiteral("name,reading,en\r\n東町,ひがしまち,Higashimachi\r\n駅前～北口,えきまえきたぐち,\r\n"
                                            "ﾊﾞｽ停,ばすてい,\r\n");
        const QByteArray sjis = cp932::encode(text);
        QTest::newRow("code page 932") << sjis << true << 0;
        // The two bytes go in just after the header. \x81 begins a two-byte character and \x0A
        // cannot be its second half, but it must still end the line; otherwise the 東町 row after it
        // would be lost too.
        QTest::newRow("code page 932, one bad byte") << QByteArray(sjis).insert(sjis.indexOf("\r\n") + 2, "\x81\x0A")
                                                     << true << 1;
        QTest::newRow("UTF-8") << text.toUtf8() << false << 0;
        QTest::newRow("UTF-8 with a BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << false << 0;
        // A UTF-8 file with one line of code page 932 in it stays UTF-8: one row lost, not all.
        QTest::newRow("UTF-8, one line of code page 932") << text.toUtf8() + cp932::encode(QStringLiteral("西町,にしまち\r\n"))
                                                          << false << 1;
    }
    void codePage932()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cp932);
        QFETCH(int, faults);
        StopNames n;
        QVERIFY(n.parse(bytes));
        QCOMPARE(n.encoding() == StopNames::Encoding::Cp932, cp932);
        QCOMPARE(n.faults().rows, faults);
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("en")), QStringLiteral("Higashimachi"));
        QCOMPARE(n.reading(QStringLiteral("駅前～北口")), QStringLiteral("えきまえきたぐち"));
        QCOMPARE(n.reading(QStringLiteral("ﾊﾞｽ停")), QStringLiteral("ばすてい"));
    }

    void languageTagsWithoutCase()
    {
        StopNames n;
        QVERIFY(n.parse("name,reading,EN,Th,th\n東町,ひがしまち,Higashimachi,ฮิงาชิ,x\n"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("en")), QStringLiteral("Higashimachi"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("EN")), QStringLiteral("Higashimachi"));
        QCOMPARE(n.name(QStringLiteral("東町"), QStringLiteral("th")), QStringLiteral("ฮิงาชิ")); // the first column of a tag
        // Kept as written, once each.
        QCOMPARE(n.languages(), (QStringList{QStringLiteral("EN"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                             QStringLiteral("ko"), QStringLiteral("Th")}));
        QVERIFY(n.toCsv().startsWith("name,reading,EN,zh-Hans,zh-Hant,ko,Th\n"));
    }

    void missingFileIsNoError()
    {
        QTemporaryDir dir;
        StopNames n;
        QString error;
        // A missing file is normal, since not every data set has names: load() succeeds and the
        // table is empty. Anything else that cannot be read is an error that names the path.
        QVERIFY(n.load(dir.filePath(StopNames::fileName(QStringLiteral("12"))), &error));
        QVERIFY(error.isEmpty());
        QVERIFY(n.isEmpty());
        QVERIFY(!n.load(dir.path(), &error)); // a folder where the file should be
        QVERIFY(error.contains(dir.path()));
    }
};

// Tests of the settings kept as an ini file beside the data. Typed getters such as style() and
// lcdGeometry() sit on top of plain text values, so the tests check both: that strange text reads
// as defaults, and that saving leaves sections and keys it does not know in place.
class TestBoardSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutAFile()
    {
        QTemporaryDir dir;
        BoardSettings s;
        QVERIFY(s.load(dir.filePath(QStringLiteral("kazami.board.ini"))));
        QCOMPARE(s.style(), BoardSettings::Style::Led);
        QCOMPARE(s.theme(), BoardSettings::Theme::White);
        QCOMPARE(s.languages(), (QStringList{"ja", "en", "zh-Hans", "zh-Hant", "ko"}));
        QVERIFY(s.lcdGeometry().isNull());
        // -1 stands for no full-screen choice. It has to differ from 0, which is a value the key
        // could hold.
        QCOMPARE(s.lcdFullScreen(), -1);
        QCOMPARE(BoardSettings::fileFor(QStringLiteral("/x/y/demo.in4")), QStringLiteral("/x/y/demo.board.ini"));
    }

    // A byte-order mark inside the file (files joined) is no part of a key: what is written from it
    // reads back the same.
    void aByteOrderMarkInsideIsNoCharacter()
    {
        BoardSettings s;
        // The literal is split after \xBF because a hex escape takes every hex digit that follows,
        // and the f of "future" is one.
        QVERIFY(s.parse("[lcd]\ntheme=black\n\xEF\xBB\xBF" "future=1\n"));
        QCOMPARE(s.value(QStringLiteral("lcd"), QStringLiteral("future")), QStringLiteral("1"));
        BoardSettings back;
        QVERIFY(back.parse(s.toIni()));
        QCOMPARE(back.toIni(), s.toIni());
    }

    void savedAndReadBackKeepingOthersKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kazami.board.ini"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file holds a section and a key the getters tested here do not cover, and a
            // comment line. The keys must survive the save; the comment does not.
            f.write("; made by hand\n[led]\nzoom=3\n\n[lcd]\ntheme=white\nfuture=1\n");
        }
        BoardSettings s;
        QVERIFY(s.load(path));
        s.setStyle(BoardSettings::Style::Lcd);
        s.setTheme(BoardSettings::Theme::Black);
        // The list is tidied on the way in: ja moves to the front, and "a,b" is dropped because a
        // comma separates the entries in the file and it would come back as two.
        s.setLanguages({"en", "ja", "ko", "a,b"});
        s.setLcdGeometry(QRect(10, -20, 1920, 540));
        s.setLcdFullScreen(1);
        QVERIFY(s.save(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Existing keys keep their place: theme changes where it stood, before future. New keys go
        // to the end of their section in the order they were set, and the new [board] section goes
        // last, although its style was set first.
        QCOMPARE(f.readAll(), QByteArray("[led]\nzoom=3\n\n[lcd]\ntheme=black\nfuture=1\nlanguages=ja,en,ko\n"
                                         "geometry=10,-20,1920,540\nfullscreen=1\n\n[board]\nstyle=lcd\n"));
        BoardSettings back;
        QVERIFY(back.load(path));
        QCOMPARE(back.style(), BoardSettings::Style::Lcd);
        QCOMPARE(back.theme(), BoardSettings::Theme::Black);
        QCOMPARE(back.languages(), (QStringList{"ja", "en", "ko"}));
        QCOMPARE(back.lcdGeometry(), QRect(10, -20, 1920, 540));
        QCOMPARE(back.lcdFullScreen(), 1);
        // The fallback given is 1, so 3 can only have come from the file.
        QCOMPARE(back.intValue(QStringLiteral("led"), QStringLiteral("zoom"), 1), 3);
    }

    void geometryHeldWithinTheScreens_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("held");
        const QRect fits(100, 50, 1280, 360);
        QTest::newRow("fits as it is") << fits << fits;
        QTest::newRow("16000 x 16000") << QRect(0, 0, 16000, 16000) << QRect(0, 0, 1920, 1040);
        // The width is cut from 3000 to 1280 and the left edge moves to 1920. The height stays, as
        // 100 + 900 is still within 1024.
        QTest::newRow("larger than the second screen") << QRect(2000, 100, 3000, 900) << QRect(1920, 100, 1280, 900);
        // 900 + 360 would reach 1260, past the bottom at 1040, so the window moves up to 1040 -
        // 360 = 680 and keeps its size.
        QTest::newRow("half off the bottom") << QRect(1000, 900, 800, 360) << QRect(1000, 680, 800, 360);
        // Of its 800 pixels 120 lie on the first screen and 680 on the second. The screen with the
        // larger share takes it, and the left edge moves to 1920.
        QTest::newRow("mostly on the second") << QRect(1800, 0, 800, 400) << QRect(1920, 0, 800, 400);
        // A window that touches no screen gives a null rectangle, the same as one never saved, and
        // is not dragged back to some edge.
        QTest::newRow("on no screen") << QRect(-5000, -5000, 1280, 360) << QRect();
        QTest::newRow("never saved") << QRect() << QRect();
    }
    void geometryHeldWithinTheScreens()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, held);
        // A 1920 x 1080 screen (its panel taking 40) and a 1280 x 1024 one to its right.
        const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(BoardSettings::heldWithin(saved, screens), held);
    }

    void languageTagsWithoutCase()
    {
        BoardSettings s;
        QVERIFY(s.parse("[lcd]\nlanguages=JA,EN,zh-hans,ko,en,Ko\n"));
        // Kept as written, each once whatever its case; Japanese first.
        QCOMPARE(s.languages(), (QStringList{"ja", "EN", "zh-hans", "ko"}));
        // Setting the list just read replaces the text from the file with the tidied one: JA
        // becomes ja and the repeated en and Ko are gone.
        s.setLanguages(s.languages());
        QCOMPARE(s.value(QStringLiteral("lcd"), QStringLiteral("languages")), QStringLiteral("ja,EN,zh-hans,ko"));
    }

    void nonsenseReadsAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("values out of range") << QByteArray("[board]\nstyle=oled\n[lcd]\ntheme=pink\ngeometry=0,0,0,0\nfullscreen=999\n");
        QTest::newRow("geometry not numbers") << QByteArray("[lcd]\ngeometry=a,b,c,d\nfullscreen=x\n");
        // The length is given because the first byte is NUL, where a plain C string would end.
        // Seven bytes stop after "[lcd", so the section's bracket is never closed.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[lcd]\n", 7);
    }
    void nonsenseReadsAsDefaults()
    {
        QFETCH(QByteArray, bytes);
        BoardSettings s;
        // The result of parse() is left unchecked on purpose: whether it accepts such bytes does
        // not matter here, only that the getters give usable values afterwards.
        s.parse(bytes);
        QCOMPARE(s.style(), BoardSettings::Style::Led);
        QCOMPARE(s.theme(), BoardSettings::Theme::White);
        QVERIFY(s.lcdGeometry().isNull());
        // A range and not one value, because the rows may differ; 999 in the first row must not
        // come through.
        QVERIFY(s.lcdFullScreen() >= -1 && s.lcdFullScreen() < 64);
    }

    void tooBigOrUnreadableFileIsTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.board.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The spaces alone fill the limit, so the two lines before them push the file over it.
        // They hold a valid style, so that reading just the beginning would show up as Lcd below.
        f.write("[board]\nstyle=lcd\n" + QByteArray(BoardSettings::kMaxFileBytes, ' '));
        f.close();
        BoardSettings s;
        QString error;
        QVERIFY(!s.load(path, &error));
        QVERIFY(error.contains(path));
        QCOMPARE(s.style(), BoardSettings::Style::Led);
    }

    void fullDiskKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kazami.board.ini"));
        BoardSettings old;
        old.setStyle(BoardSettings::Style::Lcd);
        QVERIFY(old.save(path));
        BoardSettings s = old;
        // The new text has to be longer than the 40 bytes allowed below. The list of languages
        // alone is more than that, while the old file is only 18 bytes.
        s.setLanguages({"en", "zh-Hans", "zh-Hant", "ko", "th", "vi", "fr", "de", "es", "pt"});
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // A limit on file size stands in for a full disk. Only the soft limit is lowered, so the
        // process may raise it again afterwards.
        small.rlim_cur = 40;
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error that save() can report.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const WriteResult r = s.save(path);
        // The limit and the signal are put back before any check, because a failing QVERIFY
        // returns from the function at once and would leave them in force for the tests that
        // follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("ディスクがいっぱい")), qPrintable(r.message));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old.toIni());
        // Hidden files are listed as well, so a temporary file left behind by the failed save
        // would be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kazami.board.ini")});
    }
};

// Tests of the geometry and timing of the LCD board. They are plain calculations from a window
// size, a number of frames or a time, so no window is opened. Comparisons of lengths allow a small
// tolerance, since the rectangles are in floating point.
class TestLcdLayout : public QObject {
    Q_OBJECT
private slots:
    void gridFits_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("pages");
        QTest::newRow("one") << 1 << 1 << 1 << 1;
        QTest::newRow("a handful") << 5 << 2 << 3 << 1;
        QTest::newRow("a page full") << 24 << 4 << 6 << 1;
        // A page holds at most 4 x 6 = 24 frames, so 40 need two pages; 130 in the next row need
        // six, as five hold only 120.
        QTest::newRow("forty") << 40 << 4 << 6 << 2;
        QTest::newRow("more than a hundred") << 130 << 4 << 6 << 6;
    }
    void gridFits()
    {
        QFETCH(int, frames);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, pages);
        // The grid of the left screen of the window at its first size, and at one and a half times it.
        for (const qreal scale : {1.0, 1.5}) {
            const QRectF space = fareTableRects(screensFor(QSizeF(1280, 360) * scale).left).grid;
            const FareGrid g = fitGrid(space, frames);
            QCOMPARE(g.rows, rows);
            QCOMPARE(g.cols, cols);
            QCOMPARE(g.pages, pages);
            // Inside the space, never smaller than legible, frames side by side without overlap.
            QVERIFY(space.adjusted(-0.01, -0.01, 0.01, 0.01).contains(g.area));
            // The legible minimum is a quarter of the shorter side of the space. It is what stops
            // the grid from adding rows and makes it turn to more pages.
            QVERIFY(g.frame.height() >= qMin(space.width(), space.height()) / 4 - 1e-6);
            QVERIFY(g.frame.width() >= g.frame.height() * FareGrid::kAspect - 1e-6);
            // The last frame on the first page: with 130 frames and 24 to a page that is index 23.
            // With a single frame it is 0, and there is no second frame to compare for overlap.
            const int last = qMin(frames, g.perPage) - 1;
            QVERIFY(last == 0 || !g.frameRect(0).intersects(g.frameRect(1)));
            QVERIFY(g.area.contains(g.frameRect(last).center()));
        }
    }

    void screensKeepTheirShape_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::newRow("first size") << QSizeF(1280, 360);
        QTest::newRow("1920 x 540") << QSizeF(1920, 540);
        QTest::newRow("full screen 1920 x 1080") << QSizeF(1920, 1080);
        QTest::newRow("800 x 600") << QSizeF(800, 600);
        // This row and the next are the two extremes: here the width sets the size of the screens,
        // in the next one the height does.
        QTest::newRow("tall and narrow") << QSizeF(320, 2000);
        QTest::newRow("wide and low") << QSizeF(4000, 90);
    }
    void screensKeepTheirShape()
    {
        QFETCH(QSizeF, window);
        const Screens s = screensFor(window);
        const QRectF all(QPointF(0, 0), window);
        // Strictly less, so there is a gap between the two screens and they do not merely touch.
        QVERIFY(s.left.right() < s.right.left());
        QCOMPARE(s.left.size(), s.right.size());
        QCOMPARE(s.left.top(), s.right.top());
        for (const QRectF &r : {s.left, s.right}) {
            QVERIFY(qAbs(r.width() / r.height() - 16.0 / 9) < 1e-6);
            QVERIFY(s.housing.contains(r));
        }
        QVERIFY(all.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(s.housing));
        // As large as the window holds: it touches both sides or both ends, centred.
        QVERIFY(qAbs(s.housing.width() - window.width()) < 1e-6 || qAbs(s.housing.height() - window.height()) < 1e-6);
        QVERIFY((s.housing.center() - all.center()).manhattanLength() < 1e-6);
    }

    // The top bar's destination and the labels after the next stop, at any shape.
    void routeBarAndLabels_data() { screensKeepTheirShape_data(); }
    void routeBarAndLabels()
    {
        QFETCH(QSizeF, window);
        const QRectF s = screensFor(window).right;
        // The delay box takes room from the bar, so with it the destination need only be wider
        // than 0.3 of the screen instead of half.
        for (const bool delay : {false, true}) {
            const RouteBarRects r = routeBarRects(s, true, delay);
            // The box must be about 14 percent of the screen's height, as 1/12 divided by 0.6 is
            // 0.139.
            QVERIFY(r.destination.height() * 0.6 >= s.height() / 12);
            QVERIFY(r.destination.width() > s.width() * (delay ? 0.3 : 0.5));
            QVERIFY(!r.destination.intersects(r.route) && !r.destination.intersects(r.clock));
            QVERIFY(!delay || (!r.delay.intersects(r.destination) && !r.delay.intersects(r.clock)));
            QVERIFY(r.bar.contains(r.clock) && s.contains(r.bar));
        }
        const QRectF a = afterLabelRect(s, 0);
        const QRectF b = afterLabelRect(s, 1);
        QVERIFY(b.left() - a.right() >= s.width() * 0.04); // clearly apart
        QVERIFY(s.contains(a) && s.contains(b));
        QCOMPARE(a.size(), b.size());
    }

    // Forty fares in two pages at any 16:9 screen of 640 x 360 or more (and in as many at a
    // window of any shape, whose screens keep that shape).
    void fortyFaresInTwoPages_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::newRow("two 640 x 360 screens") << QSizeF(1300, 380);
        QTest::newRow("first size") << QSizeF(1280, 360);
        QTest::newRow("full screen 1920 x 1080") << QSizeF(1920, 1080);
        QTest::newRow("800 x 600") << QSizeF(800, 600);
        QTest::newRow("3840 x 2160") << QSizeF(3840, 2160);
    }
    void fortyFaresInTwoPages()
    {
        QFETCH(QSizeF, window);
        const FareGrid g = fitGrid(fareTableRects(screensFor(window).left).grid, 40);
        QCOMPARE(g.pages, 2);
        // 62 frames in three pages bound the page size from both sides: with pages of 24 they fill
        // 24 + 24 + 14. Together with the check above, a change to the grid that makes frames much
        // larger or smaller is noticed.
        QCOMPARE(fitGrid(fareTableRects(screensFor(window).left).grid, 62).pages, 3);
    }

    void cycleCounts_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("languages");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("language");
        QTest::addColumn<qint64>("next");
        // Times are written in turns of this length, so the rows stay right when the length
        // changes.
        const qint64 T = Cycle::kTurnMs;
        // Japanese every other turn, the others between in their order; a page a turn.
        QTest::newRow("start") << 2 << 4 << qint64(0) << 0 << 0 << T;
        // A turn includes its start and not its end: at T - 1 it is still the first one, and the
        // next change is at T.
        QTest::newRow("inside the first turn") << 2 << 4 << T - 1 << 0 << 0 << T;
        QTest::newRow("second turn: English") << 2 << 4 << T << 1 << 1 << 2 * T;
        QTest::newRow("third: Japanese again") << 2 << 4 << 2 * T + 1234 << 0 << 0 << 3 * T;
        QTest::newRow("fourth: the third language") << 2 << 4 << 3 * T << 1 << 2 << 4 * T;
        // Turn 5, counting from 0: the page is 5 mod 2 = 1. Of the odd turns, which go to the
        // other languages, it is the third, so language 3.
        QTest::newRow("sixth: the fourth") << 2 << 4 << 5 * T << 1 << 3 << 6 * T;
        // Three other languages, each after a Japanese turn, make six turns, so the seventh starts
        // over. The pages count on their own and come to 0 here as 6 is even.
        QTest::newRow("round again") << 2 << 4 << 6 * T << 0 << 0 << 7 * T;
        QTest::newRow("three pages, Japanese only") << 3 << 1 << 2 * T << 2 << 0 << 3 * T;
        QTest::newRow("one page, two languages") << 1 << 2 << 3 * T << 0 << 1 << 4 * T;
        // With one page and one language there is nothing to wait for, and -1 says so; no real
        // time can be negative.
        QTest::newRow("nothing turns") << 1 << 1 << qint64(123456) << 0 << 0 << qint64(-1);
    }
    void cycleCounts()
    {
        QFETCH(int, pages);
        QFETCH(int, languages);
        QFETCH(qint64, at);
        QFETCH(int, page);
        QFETCH(int, language);
        QFETCH(qint64, next);
        const Cycle c{pages, languages};
        QCOMPARE(c.pageAt(at), page);
        QCOMPARE(c.languageAt(at), language);
        QCOMPARE(c.nextChange(at), next);
    }
};

int main(int argc, char **argv)
{
    // QCoreApplication is enough, as the rectangles and sizes used here belong to Qt Core and
    // nothing is drawn. A new test class has to be added to this list to be run.
    return kztest::runEach<QCoreApplication, TestRomaji, TestStopNames, TestBoardSettings, TestLcdLayout>(argc, argv);
}

#include "tst_lcdcore.moc"
