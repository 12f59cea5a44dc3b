// The reading's own rules, without MeCab: numbers and counters in their context, kanji numerals,
// long vowels, and the rules over the pronouncer's words.
#include "tst_tape.h"

#include "sound/readingrules.h"

#include <QTest>

using namespace kz::sound;

// Lets a list of words be a column type of wordRules_data, where QTest keeps it in a QVariant. The
// macro has to stand outside every namespace and before the first use of the type.
Q_DECLARE_METATYPE(QList<kz::sound::reading::Word>)

namespace {

// The reading, with what the pronouncer was handed (it reads each run as ヨミ) after a bar.
QString shown(const QString &text)
{
    QStringList runs;
    const QString r = reading::readText(text, [&runs](const QString &run) {
        runs << run;
        return QStringLiteral("ヨミ");
    });
    // Without a run there is no bar, so a row whose reading has no bar also proves that the
    // pronouncer was not called.
    return runs.isEmpty() ? r : r + QLatin1Char('|') + runs.join(QLatin1Char(','));
}

// The arguments go in the order surface, pronunciation, part of speech; the field after them is
// filled with "*" and the inflection comes last.
reading::Word word(const char *surface, const char *pron, const char *pos, const char *inflection = "*")
{
    return {QString::fromUtf8(surface), QString::fromUtf8(pron), QString::fromUtf8(pos), QStringLiteral("*"),
            QString::fromUtf8(inflection)};
}

} // namespace

void TestReadingRules::numbersInContext_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading"); // brackets: what the pronouncer is handed
    auto row = [](const char *text, const char *reading) {
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(reading);
    };
    // Times: zero-padded minutes, zero hours and minutes.
    row("14時05分", "ジュウヨジゴフン");
    row("8時00分", "ハチジレイフン");
    row("0時", "レイジ");
    row("0時30分", "レイジサンジュップン");
    row("9:05", "クジゴフン");
    row("6時台", "ロクジダイ");
    row("0120", "ゼロイチニゼロ"); // other leading zeros: digit by digit
    // 1日: a date after a month or alone, a span before what is counted or named.
    row("1月1日", "イチガツツイタチ");
    row("1日から", "ツイタチヨミ|から");
    row("1日乗車券", "イチニチヨミ|乗車券");
    row("1日3便", "イチニチサンビン");
    row("1日の運行", "イチニチヨミ|の運行");
    row("3日間", "ミッカカン");
    row("1日間", "イチニチカン");
    row("10日間", "トオカカン");
    row("2日目", "フツカメ");
    // Money and places.
    row("100円玉", "ヒャクエンダマ");
    row("1,000円札", "センエンサツ");
    row("2番街", "ニバンガイ");
    row("3条通り", "サンジョードオリ");
    row("北1条", "ヨミイチジョー|北");
    row("3番のりば", "サンバンノリバ");
    row("1区間", "イックカン");
    row("3ヶ月", "サンカゲツ");
    row("1週間", "イッシュウカン");
    row("3つ目", "ミッツメ");
    row("25つ", "ニジュウゴヨミ|つ"); // no native count: the number alone
    // Kanji numerals before counters of places, money and things; others left to the pronouncer.
    row("一丁目", "イッチョーメ");
    row("二十三番", "ニジュウサンバン");
    row("五百円玉", "ゴヒャクエンダマ");
    row("一律", "ヨミ|一律");
    row("十分に", "ヨミ|十分に");
    row("第一", "ヨミ|第一");
    // The ヶ of place names goes to the pronouncer as written: its dictionary has the names whole
    // (市ヶ谷 イチガヤ, which が in its place made シガタニ).
    row("梅ヶ丘", "ヨミ|梅ヶ丘");
    // Names said as words, letters spelled; a discount after an amount voiced.
    row("Suica", "スイカ");
    row("Wi-Fi", "ワイファイ");
    row("NHK", "エヌエイチケー");
    row("10円引き", "ジュウエンビキ");
    row("2割引", "ニワリビキ");
    row("10円引換券", "ジュウエンヨミ|引換券");
    row("四番丁", "ヨバンチョー");
    // 坂 and 橋 after a street number belong to its name.
    row("五条坂", "ゴジョーザカ");
    row("五条坂下", "ゴジョーヨミ|坂下");
}

void TestReadingRules::numbersInContext()
{
    QFETCH(QString, text);
    QTEST(shown(text), "reading");
}

void TestReadingRules::longVowels_data()
{
    QTest::addColumn<QString>("kana");
    QTest::addColumn<QString>("voiced");
    QTest::newRow("チョウ") << QStringLiteral("チョウメ") << QStringLiteral("チョーメ");
    QTest::newRow("ゴウ") << QStringLiteral("ゴウシャ") << QStringLiteral("ゴーシャ");
    QTest::newRow("トウキョウ") << QStringLiteral("トウキョウ") << QStringLiteral("トーキョー");
    QTest::newRow("long u left") << QStringLiteral("ジュウ") << QStringLiteral("ジュウ");
    QTest::newRow("ウ first") << QStringLiteral("ウメ") << QStringLiteral("ウメ");
}

void TestReadingRules::longVowels()
{
    QFETCH(QString, kana);
    QTEST(reading::lengthened(kana), "voiced");
    // Ruby and the counters are handed to the voice so.
    QCOMPARE(shown(QStringLiteral("本町《ほんちょう》")), QStringLiteral("ホンチョー"));
    // The first ゴ is the number and the second begins the counter ゴウシャ; only the ウ inside the
    // counter becomes a long mark.
    QCOMPARE(shown(QStringLiteral("5号車")), QStringLiteral("ゴゴーシャ"));
}

void TestReadingRules::wordRules_data()
{
    QTest::addColumn<QList<reading::Word>>("words");
    QTest::addColumn<QString>("reading");
    const auto kata = word("方", "ホー", "名詞");
    QTest::newRow("お降りの方は") << QList<reading::Word>{word("お降り", "オオリ", "名詞"), word("の", "ノ", "助詞"), kata,
                                                word("は", "ワ", "助詞")}
                                << QStringLiteral("オオリノカタワ");
    QTest::newRow("不自由な方に") << QList<reading::Word>{word("不自由", "フジユー", "名詞"), word("な", "ナ", "助動詞"), kata,
                                                word("に", "ニ", "助詞")}
                                << QStringLiteral("フジユーナカタニ");
    QTest::newRow("降りる方は") << QList<reading::Word>{word("降りる", "オリル", "動詞", "基本形"), kata, word("は", "ワ", "助詞")}
                              << QStringLiteral("オリルカタワ");
    QTest::newRow("後ろの方へ") << QList<reading::Word>{word("後ろ", "ウシロ", "名詞"), word("の", "ノ", "助詞"), kata,
                                              word("へ", "エ", "助詞")}
                              << QStringLiteral("ウシロノホーエ");
    QTest::newRow("ご利用の方へ") << QList<reading::Word>{word("利用", "リヨー", "名詞"), word("の", "ノ", "助詞"), kata,
                                                word("へ", "エ", "助詞")}
                                << QStringLiteral("リヨーノカタエ");
    QTest::newRow("お降りの方、") << QList<reading::Word>{word("お降り", "オオリ", "名詞"), word("の", "ノ", "助詞"), kata}
                                << QStringLiteral("オオリノカタ");
    QTest::newRow("前の方に") << QList<reading::Word>{word("前", "マエ", "名詞"), word("の", "ノ", "助詞"), kata,
                                            word("に", "ニ", "助詞")}
                            << QStringLiteral("マエノホーニ");
    QTest::newRow("方 first") << QList<reading::Word>{kata, word("は", "ワ", "助詞")} << QStringLiteral("ホーワ");
    QTest::newRow("県庁前経由") << QList<reading::Word>{word("県庁", "ケンチョー", "名詞"), word("前", "ゼン", "接頭詞"),
                                              word("経由", "ケイユ", "名詞")}
                              << QStringLiteral("ケンチョーマエケイユ");
    QTest::newRow("金閣寺道") << QList<reading::Word>{word("金閣寺", "キンカクジ", "名詞"), word("道", "ドー", "名詞")}
                            << QStringLiteral("キンカクジミチ");
    QTest::newRow("国道") << QList<reading::Word>{word("国道", "コクドー", "名詞")} << QStringLiteral("コクドー");
    QTest::newRow("前 first") << QList<reading::Word>{word("前", "ゼン", "接頭詞"), word("年度", "ネンド", "名詞")}
                            << QStringLiteral("ゼンネンド");
    QTest::newRow("を inside a word") << QList<reading::Word>{word("やむを得ず", "ヤムヲエズ", "副詞")}
                                    << QStringLiteral("ヤムオエズ");
    QTest::newRow("symbols but pauses") << QList<reading::Word>{word("「", "「", "記号"), word("、", "、", "記号")}
                                      << QStringLiteral("、");
    QTest::newRow("unknown word") << QList<reading::Word>{word("犇", "", "名詞")} << QStringLiteral("?犇");
    QTest::newRow("ヶ between names") << QList<reading::Word>{word("つつじ", "ツツジ", "名詞"), word("ヶ", "", "名詞"), word("丘", "オカ", "名詞")}
                                    << QStringLiteral("ツツジガオカ");
    QTest::newRow("橋 after a name") << QList<reading::Word>{word("桜", "サクラ", "名詞"), word("橋", "キョー", "名詞")}
                                   << QStringLiteral("サクラバシ");
    QTest::newRow("橋 after の") << QList<reading::Word>{word("中", "ナカ", "名詞"), word("の", "ノ", "助詞"), word("橋", "キョー", "名詞")}
                               << QStringLiteral("ナカノハシ");
    QTest::newRow("橋 first") << QList<reading::Word>{word("橋", "ハシ", "名詞"), word("を", "オ", "助詞")} << QStringLiteral("ハシオ");
    QTest::newRow("口 after a name") << QList<reading::Word>{word("登山", "トザン", "名詞"), reading::Word{QStringLiteral("口"), QStringLiteral("コー"), QStringLiteral("名詞"), QStringLiteral("接尾"), QStringLiteral("*")}}
                                   << QStringLiteral("トザングチ");
    QTest::newRow("大 before a place word") << QList<reading::Word>{word("大", "ダイ", "接頭詞"), word("手前", "テマエ", "名詞")}
                                          << QStringLiteral("オオテマエ");
    QTest::newRow("大 before others") << QList<reading::Word>{word("大", "ダイ", "接頭詞"), word("病院", "ビョーイン", "名詞")}
                                    << QStringLiteral("ダイビョーイン");
}

void TestReadingRules::wordRules()
{
    QFETCH(QList<reading::Word>, words);
    // The column holds a QList, while joinWords is given a std::vector, hence the copy.
    const std::vector<reading::Word> v(words.begin(), words.end());
    QTEST(reading::joinWords(v, [](const QString &s) { return QStringLiteral("?") + s; }), "reading");
}

void TestReadingRules::spelledRules_data()
{
    // For the eye the readings made here and the ruby stay as spelled; for the voice a long o is ー.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spelled");
    QTest::addColumn<QString>("spoken");
    auto row = [](const char *text, const char *spelled, const char *spoken) {
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(spelled) << QString::fromUtf8(spoken);
    };
    row("本町2丁目", "ホンマチニチョウメ", "ホンマチニチョーメ");
    row("5号車", "ゴゴウシャ", "ゴゴーシャ");
    row("一丁目", "イッチョウメ", "イッチョーメ");
    row("10:05", "ジュウジゴフン", "ジュウジゴフン");
    row("本町《ほんちょう》", "ホンチョウ", "ホンチョー");
    row("大坪《おーつぼ》", "オーツボ", "オーツボ"); // a reading given stays as given
    row("NHK前", "エヌエイチケーマエ", "エヌエイチケーマエ");
}

void TestReadingRules::spelledRules()
{
    QFETCH(QString, text);
    // The pronouncer's own part: it is handed the same runs in either style.
    const auto pronounce = [](const QString &run) {
        return run == QStringLiteral("本町") ? QStringLiteral("ホンマチ") : run == QStringLiteral("前") ? QStringLiteral("マエ") : QStringLiteral("?");
    };
    QTEST(reading::readText(text, pronounce, reading::Style::Spelled), "spelled");
    QTEST(reading::readText(text, pronounce), "spoken");
    // The words as spelled, where the pronouncer gives both (は ハ, 病院 ビョウイン, を ヲ);
    // a word with no spelling of its own is given as pronounced.
    const std::vector<reading::Word> words{
        {QStringLiteral("次"), QStringLiteral("ツギ"), QStringLiteral("名詞"), QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("ツギ")},
        {QStringLiteral("は"), QStringLiteral("ワ"), QStringLiteral("助詞"), QStringLiteral("係助詞"), QStringLiteral("*"), QStringLiteral("ハ")},
        {QStringLiteral("病院"), QStringLiteral("ビョーイン"), QStringLiteral("名詞"), QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("ビョウイン")},
        {QStringLiteral("を"), QStringLiteral("ヲ"), QStringLiteral("助詞"), QStringLiteral("格助詞"), QStringLiteral("*"), QStringLiteral("ヲ")},
        {QStringLiteral("ターミナル"), QStringLiteral("ターミナル"), QStringLiteral("名詞"), QStringLiteral("*"), QStringLiteral("*")}};
    const auto unknown = [](const QString &s) { return QStringLiteral("?") + s; };
    QCOMPARE(reading::joinWords(words, unknown, reading::Style::Spelled), QStringLiteral("ツギハビョウインヲターミナル"));
    QCOMPARE(reading::joinWords(words, unknown), QStringLiteral("ツギワビョーインオターミナル"));
}

void TestReadingRules::learnHabits_data()
{
    QTest::addColumn<QStringList>("known"); // "name=reading"
    QTest::addColumn<QStringList>("habits"); // "word=reading", sorted
    QTest::newRow("two to one") << QStringList{"栄町=さかえちょう", "錦町=にしきちょう", "本町=ほんまち"} << QStringList{"町=チョウ"};
    QTest::newRow("split evenly") << QStringList{"栄町=さかえちょう", "錦町=にしきちょう", "本町=ほんまち", "元町=もとまち"}
                                  << QStringList{};
    QTest::newRow("one name is no habit") << QStringList{"栄町=さかえちょう"} << QStringList{};
    QTest::newRow("丁目 is no 町") << QStringList{"本町一丁目=ほんまちいっちょうめ", "栄町二丁目=さかえまちにちょうめ"}
                                 << QStringList{"町=マチ"};
    QTest::newRow("the feed's long vowels") << QStringList{"栄町=サカエチョー", "錦町=ニシキチョー"} << QStringList{"町=チョウ"};
    QTest::newRow("a rule line wins") << QStringList{"栄町=さかえまち", "錦町=にしきまち", "*町=ちょう"} << QStringList{"町=チョウ"};
    QTest::newRow("a rule for no such word") << QStringList{"*駅=えき"} << QStringList{};
    QTest::newRow("新田 and 東") << QStringList{"上新田=かみしんでん", "中新田=なかしんでん", "東公園=ひがしこうえん", "東口=ひがしぐち"}
                               << QStringList{"新田=シンデン", "東=ヒガシ"};
    QTest::newRow("原") << QStringList{"萩原=はぎわら", "小田原=おだわら", "原=はら"} << QStringList{"原=ワラ"};
}

void TestReadingRules::learnHabits()
{
    QFETCH(QStringList, known);
    ReadingDictionary pairs;
    for (const QString &k : known) pairs.append({k.section(QLatin1Char('='), 0, 0), k.section(QLatin1Char('='), 1)});
    const NameHabits h = learnNameHabits(pairs);
    QStringList got;
    for (auto it = h.readings.cbegin(); it != h.readings.cend(); ++it) got << it.key() + QLatin1Char('=') + it.value();
    got.sort();
    QTEST(got, "habits");
}

void TestReadingRules::wordsFollowHabits()
{
    NameHabits h;
    h.readings.insert(QStringLiteral("町"), QStringLiteral("チョウ"));
    h.readings.insert(QStringLiteral("東"), QStringLiteral("ヒガシ"));
    const auto unknown = [](const QString &s) { return QStringLiteral("?") + s; };
    const std::vector<reading::Word> words{word("栄町", "サカエマチ", "名詞"), word("東", "トー", "名詞"), word("新町", "シンマチ", "名詞"),
                                           word("東京", "トーキョー", "名詞"), word("町内", "チョーナイ", "名詞")};
    // The words that end in 町 (栄町, 新町) and 東 alone take the habit; 東京 and 町内 are other words.
    QCOMPARE(reading::joinWords(words, unknown, reading::Style::Spoken, h), QStringLiteral("サカエチョーヒガシシンチョートーキョーチョーナイ"));
    QCOMPARE(reading::joinWords(words, unknown, reading::Style::Spelled, h), QStringLiteral("サカエチョウヒガシシンチョウトーキョーチョーナイ"));
    QCOMPARE(reading::joinWords(words, unknown), QStringLiteral("サカエマチトーシンマチトーキョーチョーナイ"));
    // Ruby pairs, as the announcements give readings.
    const ReadingDictionary ruby = rubyPairs(QStringLiteral("次は、栄町《さかえちょう》、｜JR駅《じぇいあーるえき》です。"));
    QCOMPARE(ruby.size(), 2);
    QCOMPARE(ruby[0].first, QStringLiteral("栄町"));
    QCOMPARE(ruby[1], (QPair<QString, QString>{QStringLiteral("JR駅"), QStringLiteral("じぇいあーるえき")}));
}

void TestReadingRules::soundKeys()
{
    // Keys ignore punctuation and the way a long vowel is written, so トウ matches トー and ケイ matches
    // ケー.
    QCOMPARE(reading::soundKey(QStringLiteral("トウキョウ、ケイユ。")), reading::soundKey(QStringLiteral("トーキョーケーユ")));
    QCOMPARE(reading::soundKey(QStringLiteral("ジュウ")), reading::soundKey(QStringLiteral("じゅー")));
    QVERIFY(reading::soundKey(QStringLiteral("ホー")) != reading::soundKey(QStringLiteral("カタ")));
    // The オ after ク is a vowel of its own and no lengthening, so the key must keep it apart from
    // クー.
    QVERIFY(reading::soundKey(QStringLiteral("クオ")) != reading::soundKey(QStringLiteral("クー")));
}
