/*
 * Turns the kana reading of a Japanese name into a name in Latin letters. Both public functions
 * first bring the reading to full-width katakana, the form in which the syllable and loanword
 * tables are keyed. romanisedName() takes a block number off the end and calls itself for the
 * rest, cuts the reading into words with the help of the written name, and gives each word its
 * English loanword or the spelling from hepburn(). The two tables are built once, on first use,
 * and only read afterwards.
 */
#include "lcd/romaji.h"

#include <QHash>
#include <QStringList>

namespace kz::lcd {
namespace {

constexpr char16_t kLong = u'ー';
constexpr char16_t kSmallTsu = u'ッ';
constexpr char16_t kN = u'ン';

// Hiragana lie 0x60 below their katakana: ひ U+3072 becomes ヒ U+30D2. The iteration marks ゝ and ゞ
// shift the same way; other characters, kanji and ー included, come back as they are.
QChar toKatakana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E ? QChar(char16_t(u + 0x60)) : c;
}

// Katakana in their full-width, composed form: feeds give readings in half-width kana too
// ("ﾆｼﾊﾁｵｳｼﾞ"), and NFKC makes them the same letters.
QString katakana(const QString &s)
{
    const QString n = s.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(n.size());
    for (QChar c : n) out += toKatakana(c);
    return out;
}

// The long mark ー counts as katakana, so that a word such as ターミナル stays one run when the name is
// split.
bool isKatakana(QChar c)
{
    const char16_t u = c.unicode();
    // ァ..ー without the middle dot, nor ヵ and ヶ, which names use as kanji ("緑ヶ丘")
    return u >= 0x30A1 && u <= 0x30FC && u != 0x30FB && u != 0x30F5 && u != 0x30F6;
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u'・' || c == u'･' || c == u'　';
}

const QHash<QString, QString> &syllables()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const char16_t *const kana[] = {
            u"ア", u"イ", u"ウ", u"エ", u"オ", u"カ", u"キ", u"ク", u"ケ", u"コ", u"サ", u"シ", u"ス", u"セ", u"ソ",
            u"タ", u"チ", u"ツ", u"テ", u"ト", u"ナ", u"ニ", u"ヌ", u"ネ", u"ノ", u"ハ", u"ヒ", u"フ", u"ヘ", u"ホ",
            u"マ", u"ミ", u"ム", u"メ", u"モ", u"ヤ", u"ユ", u"ヨ", u"ラ", u"リ", u"ル", u"レ", u"ロ", u"ワ", u"ヰ",
            u"ヱ", u"ヲ", u"ガ", u"ギ", u"グ", u"ゲ", u"ゴ", u"ザ", u"ジ", u"ズ", u"ゼ", u"ゾ", u"ダ", u"ヂ", u"ヅ",
            u"デ", u"ド", u"バ", u"ビ", u"ブ", u"ベ", u"ボ", u"パ", u"ピ", u"プ", u"ペ", u"ポ", u"ヴ", u"ァ", u"ィ",
            u"ゥ", u"ェ", u"ォ", u"ャ", u"ュ", u"ョ", u"ヮ", u"ヵ", u"ヶ",
            // Two kana for one sound: the y-sounds and the sounds of loanwords.
            u"キャ", u"キュ", u"キョ", u"シャ", u"シュ", u"ショ", u"シェ", u"チャ", u"チュ", u"チョ", u"チェ",
            u"ニャ", u"ニュ", u"ニョ", u"ヒャ", u"ヒュ", u"ヒョ", u"ミャ", u"ミュ", u"ミョ", u"リャ", u"リュ", u"リョ",
            u"ギャ", u"ギュ", u"ギョ", u"ジャ", u"ジュ", u"ジョ", u"ジェ", u"ヂャ", u"ヂュ", u"ヂョ", u"ビャ", u"ビュ",
            u"ビョ", u"ピャ", u"ピュ", u"ピョ", u"ファ", u"フィ", u"フェ", u"フォ", u"フュ", u"ティ", u"ディ",
            u"トゥ", u"ドゥ", u"テュ", u"デュ", u"ウィ", u"ウェ", u"ウォ", u"ヴァ", u"ヴィ", u"ヴェ", u"ヴォ",
            u"イェ", u"ツァ", u"ツィ", u"ツェ", u"ツォ", u"クァ", u"グァ", u"スィ", u"ズィ"};
        const char *const roman[] = {
            "a", "i", "u", "e", "o", "ka", "ki", "ku", "ke", "ko", "sa", "shi", "su", "se", "so",
            "ta", "chi", "tsu", "te", "to", "na", "ni", "nu", "ne", "no", "ha", "hi", "fu", "he", "ho",
            "ma", "mi", "mu", "me", "mo", "ya", "yu", "yo", "ra", "ri", "ru", "re", "ro", "wa", "i",
            "e", "o", "ga", "gi", "gu", "ge", "go", "za", "ji", "zu", "ze", "zo", "da", "ji", "zu",
            "de", "do", "ba", "bi", "bu", "be", "bo", "pa", "pi", "pu", "pe", "po", "vu", "a", "i",
            "u", "e", "o", "ya", "yu", "yo", "wa", "ka", "ke",
            "kya", "kyu", "kyo", "sha", "shu", "sho", "she", "cha", "chu", "cho", "che",
            "nya", "nyu", "nyo", "hya", "hyu", "hyo", "mya", "myu", "myo", "rya", "ryu", "ryo",
            "gya", "gyu", "gyo", "ja", "ju", "jo", "je", "ja", "ju", "jo", "bya", "byu",
            "byo", "pya", "pyu", "pyo", "fa", "fi", "fe", "fo", "fyu", "ti", "di",
            "tu", "du", "tyu", "dyu", "wi", "we", "wo", "va", "vi", "ve", "vo",
            "ye", "tsa", "tsi", "tse", "tso", "kwa", "gwa", "si", "zi"};
        // The two lists pair up by index, so a kana added to one needs its letters at the same
        // place in the other; this check catches a different length but not a shifted order. Keys
        // are one or two kana long, which is as far as hepburn() looks.
        static_assert(std::size(kana) == std::size(roman));
        for (std::size_t i = 0; i < std::size(kana); ++i)
            t.insert(QString::fromUtf16(kana[i]), QString::fromLatin1(roman[i]));
        return t;
    }();
    return table;
}

bool isVowel(QChar c) { return QStringLiteral("aiueo").contains(c); }

// Katakana words seen on bus stops, in the English their signs use.
const QHash<QString, QString> &loanwords()
{
    // Keys must be full-width, composed katakana, since the words looked up arrive in that form.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const std::pair<const char16_t *, const char *> words[] = {
            {u"ターミナル", "Terminal"}, {u"バス", "Bus"}, {u"センター", "Center"}, {u"ステーション", "Station"},
            {u"ホテル", "Hotel"}, {u"ニュー", "New"}, {u"タウン", "Town"}, {u"パーク", "Park"}, {u"ホール", "Hall"},
            {u"プラザ", "Plaza"}, {u"ゲート", "Gate"}, {u"ヒルズ", "Hills"}, {u"ヒル", "Hill"}, {u"ガーデン", "Garden"},
            {u"ガーデンズ", "Gardens"}, {u"スクエア", "Square"}, {u"モール", "Mall"}, {u"ビル", "Building"},
            {u"タワー", "Tower"}, {u"ランド", "Land"}, {u"ワールド", "World"}, {u"シティ", "City"},
            {u"シティー", "City"}, {u"ハイツ", "Heights"}, {u"ハウス", "House"}, {u"ロータリー", "Rotary"},
            {u"キャンパス", "Campus"}, {u"アリーナ", "Arena"}, {u"ドーム", "Dome"}, {u"スタジアム", "Stadium"},
            {u"ビーチ", "Beach"}, {u"ポート", "Port"}, {u"クリニック", "Clinic"}, {u"スクール", "School"},
            {u"ショッピング", "Shopping"}, {u"プール", "Pool"}, {u"ゴルフ", "Golf"}, {u"クラブ", "Club"},
            {u"ロード", "Road"}, {u"ストリート", "Street"}, {u"ブリッジ", "Bridge"}, {u"インター", "Interchange"},
            {u"エアポート", "Airport"}, {u"マリーナ", "Marina"}, {u"ビレッジ", "Village"}, {u"ヴィレッジ", "Village"},
            {u"フォレスト", "Forest"}, {u"レイク", "Lake"}, {u"ハーバー", "Harbor"}, {u"テクノ", "Techno"},
            {u"サイエンス", "Science"}, {u"リサーチ", "Research"}, {u"パーキング", "Parking"}, {u"エリア", "Area"},
            {u"アウトレット", "Outlet"}, {u"スポーツ", "Sports"}, {u"ミュージアム", "Museum"},
            {u"ライブラリー", "Library"}, {u"オフィス", "Office"}, {u"コミュニティ", "Community"},
            {u"コミュニティー", "Community"}, {u"マーケット", "Market"}, {u"ホスピタル", "Hospital"},
            {u"メディカル", "Medical"}, {u"スカイ", "Sky"}, {u"サウス", "South"}, {u"ノース", "North"},
            {u"イースト", "East"}, {u"ウエスト", "West"}, {u"ウェスト", "West"}, {u"セントラル", "Central"}};
        for (const auto &[k, e] : words) t.insert(QString::fromUtf16(k), QString::fromLatin1(e));
        return t;
    }();
    return table;
}

// A katakana word made wholly of known loanwords, longest first ("バスターミナル" Bus Terminal).
QString loanword(const QString &word)
{
    if (word.isEmpty()) return {};
    const auto &t = loanwords();
    // A prefix counts only if the rest can be covered too; otherwise a shorter one is tried. For
    // バスターミナル the lengths 7 to 3 find nothing, バス matches at 2, and the call for ターミナル gives
    // Terminal. For バスノリバ the rest ノリバ is unknown, so the result is empty and the caller romanises
    // the whole word instead of mixing the two.
    for (qsizetype len = word.size(); len > 0; --len) {
        const auto it = t.constFind(word.left(len));
        if (it == t.cend()) continue;
        if (len == word.size()) return *it;
        const QString rest = loanword(word.mid(len));
        if (!rest.isEmpty()) return *it + QLatin1Char(' ') + rest;
    }
    return {};
}

QString titleCase(const QString &word)
{
    if (word.isEmpty()) return word;
    return word.left(1).toUpper() + word.mid(1);
}

struct Word {
    QString reading;
    bool katakana = false; // written in katakana in the name
};

// Splits the reading where the name changes between katakana and other characters; the name's
// katakana stand in the reading as they are. Without such an alignment the reading is one word.
QList<Word> splitByName(const QString &name, const QString &reading)
{
    QList<Word> words;
    qsizetype pos = 0;
    QString pendingOther; // characters of the name before the next katakana run
    for (qsizetype i = 0; i < name.size();) {
        if (!isKatakana(name[i])) {
            pendingOther += name[i++];
            continue;
        }
        qsizetype j = i;
        while (j < name.size() && isKatakana(name[j])) ++j;
        const QString run = name.mid(i, j - i);
        // Characters before the run need at least one kana of reading, so the search then starts
        // one further on; without them the run must stand exactly at pos. For 東町ターミナル read
        // ヒガシマチターミナル, the search starts at 1 and finds the run at 5, which gives ヒガシマチ and then
        // ターミナル.
        const qsizetype at = reading.indexOf(run, pendingOther.isEmpty() ? pos : pos + 1);
        // One run that cannot be placed discards the words collected so far: the whole reading
        // comes back as a single word, not marked as katakana and so not looked up as a loanword.
        if (at < 0 || (pendingOther.isEmpty() && at != pos)) return {{reading, false}};
        if (at > pos) words.push_back({reading.mid(pos, at - pos), false});
        words.push_back({run, true});
        pos = at + run.size();
        pendingOther.clear();
        i = j;
    }
    // What is left belongs to the characters after the last run, or is the whole reading when the
    // name has no katakana.
    if (pos < reading.size()) words.push_back({reading.mid(pos), false});
    return words;
}

// The readings of the numbers 1..99 as they stand before 丁目 ("ニ", "ヨン", "ジュウイッ" ...).
QStringList numberReadings(int n)
{
    static const char16_t *const ones[] = {u"", u"イチ", u"ニ", u"サン", u"ヨン", u"ゴ", u"ロク", u"ナナ", u"ハチ", u"キュウ"};
    static const char16_t *const clipped[] = {u"", u"イッ", u"", u"", u"", u"", u"", u"", u"ハッ", u""};
    QStringList out;
    const int tens = n / 10, one = n % 10;
    QString head;
    // One ten is ジュウ with no digit before it; from 20 on the digit leads. So 21 gives ニジュウイチ and
    // ニジュウイッ, while 10 gives ジュウ and ジュッ.
    if (tens > 0) head = (tens > 1 ? QString::fromUtf16(ones[tens]) : QString()) + QStringLiteral("ジュウ");
    if (one == 0) {
        if (tens > 0) out << head << head.chopped(1) + QStringLiteral("ッ");
        return out;
    }
    out << head + QString::fromUtf16(ones[one]);
    if (*clipped[one]) out << head + QString::fromUtf16(clipped[one]);
    if (one == 4) out << head + QStringLiteral("ヨ") << head + QStringLiteral("シ");
    if (one == 7) out << head + QStringLiteral("シチ");
    return out;
}

// The number of "<n>丁目" at the end of a name (arabic, full-width or kanji, 1..99), 0 for none.
int chomeNumber(const QString &name, qsizetype *at)
{
    if (!name.endsWith(QStringLiteral("丁目"))) return 0;
    qsizetype i = name.size() - 2;
    const qsizetype end = i;
    while (i > 0 && (name[i - 1].isDigit() || QStringLiteral("一二三四五六七八九十").contains(name[i - 1]))) --i;
    if (i == end) return 0;
    const QString digits = name.mid(i, end - i);
    int n = 0;
    const bool arabic = digits.front().isDigit(); // arabic or full-width
    if (arabic) {
        // 1000 marks a failure and stays, because n < 100 is false from then on. It is set by a
        // character that is not a digit or by a number growing too long, so n cannot overflow, and
        // the range check below turns it into 0.
        for (QChar c : digits) n = c.isDigit() && n < 100 ? n * 10 + c.digitValue() : 1000;
    } else {
        n = 0;
        int cur = 0;
        // For 二十三, 二 sets cur to 2, 十 adds 20 to n and clears cur, and 三 sets cur to 3, which
        // makes 23 after the loop. A 十 with no digit before it counts as 10.
        for (QChar c : digits) {
            const qsizetype k = QStringLiteral("一二三四五六七八九").indexOf(c);
            if (k >= 0) cur = int(k) + 1;
            else { n += (cur ? cur : 1) * 10; cur = 0; } // 十
        }
        n += cur;
    }
    if (n < 1 || n > 99) return 0;
    *at = i;
    return n;
}

} // namespace

QString hepburn(const QString &text)
{
    const QString k = katakana(text);
    const auto &table = syllables();
    // Syllables first, then the marks that depend on their neighbours.
    struct Syllable {
        QString roman;
        char16_t mark = 0; // ッ, ン, ー, or 0
    };
    QList<Syllable> s;
    for (qsizetype i = 0; i < k.size();) {
        const char16_t c = k[i].unicode();
        if (c == kSmallTsu || c == kN || c == kLong) {
            s.push_back({{}, c});
            ++i;
            continue;
        }
        // The pair is tried before the single kana, or シャ would come out as "shiya" instead of
        // "sha".
        if (i + 1 < k.size()) {
            const auto two = table.constFind(k.mid(i, 2));
            if (two != table.cend()) {
                s.push_back({*two});
                i += 2;
                continue;
            }
        }
        const auto one = table.constFind(k.mid(i, 1));
        s.push_back({one != table.cend() ? *one : k.mid(i, 1)});
        ++i;
    }
    QString out;
    QChar lastVowel;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Empty at the end and also when another mark follows, since marks carry no letters; the
        // cases below test for that before they read next[0].
        const QString next = i + 1 < s.size() ? s[i + 1].roman : QString();
        switch (s[i].mark) {
        case kSmallTsu:
            // Doubles the next consonant ("tch" before "ch"); nothing before a vowel or at the end.
            if (next.startsWith(QLatin1String("ch"))) out += QLatin1Char('t');
            else if (!next.isEmpty() && next[0].isLetter() && !isVowel(next[0])) out += next[0];
            // Cleared so that a vowel after the mark is not taken for the second half of a long
            // one.
            lastVowel = QChar();
            break;
        case kN:
            out += QLatin1Char('n');
            // シンイチ becomes "shin'ichi"; without the apostrophe it would read like シニチ.
            if (!next.isEmpty() && (isVowel(next[0]) || next[0] == u'y')) out += QLatin1Char('\'');
            lastVowel = QChar();
            break;
        // lastVowel is kept, so a vowel that lengthens the same sound is still dropped after the
        // mark: オーオカ gives "oka".
        case kLong:
            break; // long vowels are written without a mark
        default: {
            const QString &r = s[i].roman;
            // "ou", "oo" and "uu" are long vowels: one letter, as signs write them.
            if ((r == QLatin1String("u") && (lastVowel == u'o' || lastVowel == u'u')) ||
                (r == QLatin1String("o") && lastVowel == u'o'))
                break;
            // A dropped vowel does not get here and leaves lastVowel as it was. トウキョウ runs "to", u
            // dropped, "kyo", u dropped, and ends as "tokyo". Other doubled vowels stay: ニイガタ is
            // "niigata".
            out += r;
            lastVowel = r.isEmpty() ? QChar() : r.back();
            if (!isVowel(lastVowel)) lastVowel = QChar();
        }
        }
    }
    return out;
}

QString romanisedName(const QString &name, const QString &reading)
{
    const QString r = katakana(reading).trimmed();
    if (r.isEmpty()) return {};
    // "本町2丁目" reads "Honmachi 2-chome", as the signs write the block numbers.
    qsizetype at = 0;
    // Name and reading must both end in the block number. With 本町2丁目 and ホンマチニチョウメ, at is 2 and n
    // is 2; taking off the four kana of チョウメ leaves ホンマチニ, whose end matches the reading ニ, so 本町
    // and ホンマチ go through this function again. If no reading of n fits, the name is romanised
    // below like any other.
    if (const int n = chomeNumber(name, &at); n > 0 && r.endsWith(QStringLiteral("チョウメ"))) {
        const QString before = r.chopped(4);
        for (const QString &number : numberReadings(n))
            if (before.endsWith(number) && before.size() > number.size()) {
                const QString head = romanisedName(name.left(at), before.chopped(number.size()));
                if (!head.isEmpty()) return head + QStringLiteral(" %1-chome").arg(n);
            }
    }
    QStringList out;
    // The reading's own spaces and dots part words too.
    QString piece;
    QList<QString> pieces;
    for (QChar c : r) {
        if (isSeparator(c)) {
            if (!piece.isEmpty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty()) pieces.push_back(piece);
    // Normalising brings half-width katakana to the form the reading has, so that runs can be
    // found in it. Hiragana are left as they are on purpose of the split: ひがしまち must count as
    // other characters beside ターミナル.
    QString bare; // the name without its separators, when the reading has none
    for (QChar c : name.normalized(QString::NormalizationForm_KC))
        if (!isSeparator(c)) bare += c;
    // The written name is aligned only with a reading in one piece. When the reading has its own
    // separators they decide the words, and a piece counts as katakana if it stands in the name as
    // it is: 南センター read ミナミ センター gives "Minami Center".
    const QList<Word> words = pieces.size() == 1 ? splitByName(bare, pieces[0]) : QList<Word>{};
    const auto addWord = [&out](const Word &w) {
        // Only words the name itself writes in katakana may become English, so a kanji or hiragana
        // part that happens to sound like a loanword keeps its romanised form.
        const QString english = w.katakana ? loanword(w.reading) : QString();
        if (!english.isEmpty()) out << english;
        else if (!w.reading.isEmpty()) out << titleCase(hepburn(w.reading));
    };
    if (!words.isEmpty()) {
        for (const Word &w : words) addWord(w);
    } else {
        for (const QString &p : pieces) addWord({p, bare.contains(p)});
    }
    // A word made of marks alone, such as ー, romanises to nothing and would leave a stray space in
    // the joined name.
    out.removeAll(QString());
    return out.join(QLatin1Char(' '));
}

} // namespace kz::lcd
