#include "lcd/romaji.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <limits>
#include <vector>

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
            {u"フェリー", "Ferry"}, {u"ホーム", "Home"}, {u"ツリー", "Tree"},
            {u"リゾート", "Resort"}, {u"マリン", "Marine"}, {u"シーサイド", "Seaside"}, {u"リバーサイド", "Riverside"},
            {u"グリーン", "Green"}, {u"フラワー", "Flower"}, {u"ファーム", "Farm"}, {u"キャンプ", "Camp"},
            {u"スキー", "Ski"}, {u"テニス", "Tennis"}, {u"コート", "Court"}, {u"ジャンクション", "Junction"},
            {u"メモリアル", "Memorial"}, {u"ロイヤル", "Royal"}, {u"グランド", "Grand"}, {u"エネルギー", "Energy"}, {u"イースト", "East"}, {u"ウエスト", "West"}, {u"ウェスト", "West"}, {u"セントラル", "Central"}};
        for (const auto &[k, e] : words) t.insert(QString::fromUtf16(k), QString::fromLatin1(e));
        return t;
    }();
    return table;
}

// A katakana word in English by its known loanwords ("バスターミナル" Bus Terminal), the parts not
// known in Hepburn where the known ones are words of three letters or more ("イオンモール" Ion Mall);
// empty when it is not made so. Most letters in known words, then fewest words.
QString titleCase(const QString &word);
QString loanword(const QString &word, bool partly);
QString loanword(const QString &word, bool partly)
{
    const auto &t = loanwords();
    constexpr qsizetype kLongest = 8; // the table's longest word
    constexpr int kNone = std::numeric_limits<int>::min();
    const qsizetype n = word.size();
    struct Best {
        int score = kNone;
        qsizetype from = 0;
        int fromKind = 1;
    };
    // best[i][k]: the first i letters in parts, the last one known (k = 1) or not (k = 0)
    std::vector<std::array<Best, 2>> best(std::size_t(n + 1));
    best[0][1].score = 0;
    for (qsizetype i = 0; i < n; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int score = best[std::size_t(i)][std::size_t(k)].score;
            if (score == kNone) continue;
            for (qsizetype len = partly ? 3 : 1; len <= kLongest && i + len <= n; ++len) {
                if (!t.contains(word.mid(i, len))) continue;
                Best &w = best[std::size_t(i + len)][1];
                if (score + 100 * int(len) - 1 > w.score) w = {score + 100 * int(len) - 1, i, k};
            }
            if (!partly || k == 0) continue;
            for (qsizetype len = 2; i + len <= n; ++len) {
                Best &u = best[std::size_t(i + len)][0];
                if (score - 1 > u.score) u = {score - 1, i, k};
            }
        }
    }
    int k = best[std::size_t(n)][1].score >= best[std::size_t(n)][0].score ? 1 : 0;
    if (best[std::size_t(n)][std::size_t(k)].score == kNone) return {};
    QStringList parts;
    bool anyKnown = false;
    for (qsizetype i = n; i > 0;) {
        const Best &b = best[std::size_t(i)][std::size_t(k)];
        const QString part = word.mid(b.from, i - b.from);
        anyKnown = anyKnown || k == 1;
        parts.prepend(k == 1 ? t.value(part) : titleCase(hepburn(part)));
        i = b.from;
        k = b.fromKind;
    }
    return anyKnown ? parts.join(QLatin1Char(' ')) : QString();
}

QString loanword(const QString &word)
{
    if (word.isEmpty()) return {};
    const QString whole = loanword(word, false);
    // longer words only wholly of known ones (the search is quadratic in the unknown parts)
    return whole.isEmpty() && word.size() <= 64 ? loanword(word, true) : whole;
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

namespace {

// The name read as one word, parted only at its katakana and at the reading's spaces: for a reading
// that the name's parts cannot be found in.
QString romanisedWhole(const QString &name, const QString &reading)
{
    const QString r = katakana(reading).trimmed();
    if (r.isEmpty()) return {};
    // "本町2丁目" reads "Honmachi 2-chome", as the signs write the block numbers.
    qsizetype at = 0;
    if (const int n = chomeNumber(name, &at); n > 0 && r.endsWith(QStringLiteral("チョウメ"))) {
        const QString before = r.chopped(4);
        for (const QString &number : numberReadings(n))
            if (before.endsWith(number) && before.size() > number.size()) {
                const QString head = romanisedWhole(name.left(at), before.chopped(number.size()));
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
    QString bare; // the name without its separators, when the reading has none
    for (QChar c : name.normalized(QString::NormalizationForm_KC))
        if (!isSeparator(c)) bare += c;
    const QList<Word> words = pieces.size() == 1 ? splitByName(bare, pieces[0]) : QList<Word>{};
    const auto addWord = [&out](const Word &w) {
        const QString english = w.katakana ? loanword(w.reading) : QString();
        if (!english.isEmpty()) out << english;
        else if (!w.reading.isEmpty()) out << titleCase(hepburn(w.reading));
    };
    if (!words.isEmpty()) {
        for (const Word &w : words) addWord(w);
    } else {
        for (const QString &p : pieces) addWord({p, bare.contains(p)});
    }
    out.removeAll(QString());
    return out.join(QLatin1Char(' '));
}

} // namespace

namespace {

// ---- The name in words --------------------------------------------------------------------------
// A stop's name is cut into its parts (a place name, the common words of stop names, katakana
// words, Latin letters and digits) by finding each part's reading in the stop's reading; the English
// is then put together from the parts as multilingual signs in Japan write it.

enum class Kind {
    Proper,   // a place or a proper name: Hepburn
    Common,   // a common noun: translated when it ends the name, else Hepburn as a word of its own
    Prefix,   // 東 西 南 北 新 before a place name: "Higashi-Muroran"
    Attach,   // 町 通 橋 after a name: "Otsubo-machi", "Chuo-dori"
    Mae,      // 前 at the end: "-mae"
    Iriguchi, // 入口 at the end
    Station,  // 駅, 駅前: "Station" where nothing but an exit follows
    Exit,     // 東口 ...: "East Exit" after a station
    Chome,    // <n>丁目: "n-chome"
    Katakana, // a loanword: English where known, else Hepburn
    Latin,    // letters and digits: as written
    Break,    // a space or a dot of the name or the reading
};

struct Part {
    const char16_t *name;
    const char16_t *readings; // katakana, '|' between the ways it is read
    Kind kind;
    const char *english;      // for Common, Station and Exit
};

const Part kParts[] = {
    {u"前", u"マエ", Kind::Mae, nullptr},
    {u"入口", u"イリグチ|イリクチ", Kind::Iriguchi, nullptr},
    {u"駅前", u"エキマエ", Kind::Station, "Station"},
    {u"駅", u"エキ", Kind::Station, "Station"},
    {u"東口", u"ヒガシグチ", Kind::Exit, "East Exit"},
    {u"西口", u"ニシグチ", Kind::Exit, "West Exit"},
    {u"南口", u"ミナミグチ", Kind::Exit, "South Exit"},
    {u"北口", u"キタグチ", Kind::Exit, "North Exit"},
    {u"中央口", u"チュウオウグチ", Kind::Exit, "Central Exit"},
    {u"東", u"ヒガシ", Kind::Prefix, nullptr},
    {u"西", u"ニシ", Kind::Prefix, nullptr},
    {u"南", u"ミナミ", Kind::Prefix, nullptr},
    {u"北", u"キタ", Kind::Prefix, nullptr},
    {u"新", u"シン", Kind::Prefix, nullptr},
    {u"町", u"マチ|チョウ", Kind::Attach, nullptr},
    {u"通り", u"トオリ|ドオリ|ドウリ", Kind::Attach, nullptr},
    {u"通", u"トオリ|ドオリ|ドウリ", Kind::Attach, nullptr},
    {u"橋", u"ハシ|バシ", Kind::Attach, nullptr},
    {u"条", u"ジョウ|ジョ", Kind::Attach, nullptr}, // Sapporo's and Kyoto's streets: "Kita 4-jo", "Shijo"
    {u"市役所", u"シヤクショ", Kind::Common, "City Hall"},
    {u"区役所", u"クヤクショ", Kind::Common, "Ward Office"},
    {u"町役場", u"マチヤクバ|チョウヤクバ", Kind::Common, "Town Office"},
    {u"村役場", u"ムラヤクバ|ソンヤクバ", Kind::Common, "Village Office"},
    {u"役場", u"ヤクバ", Kind::Common, "Town Office"},
    {u"県庁", u"ケンチョウ", Kind::Common, "Prefectural Office"},
    {u"病院", u"ビョウイン", Kind::Common, "Hospital"},
    {u"公園", u"コウエン", Kind::Common, "Park"},
    {u"小学校", u"ショウガッコウ", Kind::Common, "Elementary School"},
    {u"中学校", u"チュウガッコウ", Kind::Common, "Junior High School"},
    {u"高等学校", u"コウトウガッコウ", Kind::Common, "High School"},
    {u"高校", u"コウコウ", Kind::Common, "High School"},
    {u"大学", u"ダイガク", Kind::Common, "University"},
    {u"営業所", u"エイギョウショ", Kind::Common, "Office"},
    {u"警察署", u"ケイサツショ", Kind::Common, "Police Station"},
    {u"消防署", u"ショウボウショ", Kind::Common, "Fire Station"},
    {u"郵便局", u"ユウビンキョク", Kind::Common, "Post Office"},
    {u"図書館", u"トショカン", Kind::Common, "Library"},
    {u"体育館", u"タイイクカン", Kind::Common, "Gymnasium"},
    {u"公民館", u"コウミンカン", Kind::Common, "Community Center"},
    {u"空港", u"クウコウ", Kind::Common, "Airport"},
    {u"神社", u"ジンジャ", Kind::Common, "Shrine"},
    // Words of their own that are not translated alone.
    {u"市民", u"シミン", Kind::Common, nullptr},
    {u"市立", u"シリツ", Kind::Common, nullptr},
    {u"総合", u"ソウゴウ", Kind::Common, nullptr},
    {u"中央", u"チュウオウ", Kind::Common, nullptr},
    {u"会館", u"カイカン", Kind::Common, nullptr},
    {u"団地", u"ダンチ", Kind::Common, nullptr},
};

// Two words that are translated together ("市民病院" City Hospital).
struct Phrase {
    const char16_t *first;
    const char16_t *second;
    const char *english;
};
const Phrase kPhrases[] = {
    {u"市民", u"病院", "City Hospital"},  {u"市立", u"病院", "City Hospital"},
    {u"総合", u"病院", "General Hospital"}, {u"大学", u"病院", "University Hospital"},
    {u"市民", u"会館", "Civic Hall"},     {u"市民", u"体育館", "City Gymnasium"},
    {u"中央", u"公園", "Central Park"},   {u"中央", u"病院", "Central Hospital"},   {u"市民", u"公園", "City Park"},
};

// The readings of Latin letters, as MeCab and the feeds spell them.
const char16_t *const kLetters[26] = {
    u"エー|エイ", u"ビー|ビ", u"シー|シ", u"ディー|デー|ディ", u"イー", u"エフ", u"ジー|ジ", u"エイチ|エッチ|エーチ",
    u"アイ", u"ジェー|ジェイ|ジェ", u"ケー|ケイ", u"エル", u"エム", u"エヌ", u"オー|オ", u"ピー|ピ", u"キュー|キュ",
    u"アール|アル", u"エス", u"ティー|ティ|テー", u"ユー|ユ", u"ブイ|ヴィー", u"ダブリュー|ダブリュ|ダブル",
    u"エックス|エクス", u"ワイ", u"ゼット|ズィー|ゼッド"};

QStringList alternatives(const char16_t *readings)
{
    return QString::fromUtf16(readings).split(QLatin1Char('|'));
}

struct KnownPart {
    QString name;
    QStringList readings;
    const Part *part;
};

const std::vector<KnownPart> &knownParts()
{
    static const std::vector<KnownPart> parts = [] {
        std::vector<KnownPart> v;
        for (const Part &p : kParts) v.push_back({QString::fromUtf16(p.name), alternatives(p.readings), &p});
        return v;
    }();
    return parts;
}

// The vowel a kana ends in, for telling a long vowel (0 when none: ン ッ and other characters).
QChar vowelOf(QChar c, QChar before)
{
    const char16_t u = c.unicode();
    if (u == kLong) return before;
    if (u == u'ャ' || u == u'ァ') return u'a';
    if (u == u'ュ' || u == u'ゥ') return u'u';
    if (u == u'ョ' || u == u'ォ') return u'o';
    if (u == u'ィ') return u'i';
    if (u == u'ェ') return u'e';
    const auto it = syllables().constFind(QString(c));
    if (it == syllables().cend() || it->isEmpty()) return {};
    const QChar v = it->back();
    return isVowel(v) ? v : QChar();
}

// Whether kana c after a sound in vowel v lengthens it (what ー stands for).
bool lengthens(QChar v, QChar c)
{
    switch (c.unicode()) {
    case u'ア': return v == u'a';
    case u'イ': return v == u'i' || v == u'e';
    case u'ウ': return v == u'u' || v == u'o';
    case u'エ': return v == u'e';
    case u'オ': return v == u'o';
    default: return false;
    }
}

// How many characters of reading r from j spell kana p, where ー on either side stands for the
// vowel it lengthens ("チョーメ" spells "チョウメ"); -1 when they differ.
int spells(const QString &p, const QString &r, qsizetype j)
{
    qsizetype a = 0;
    qsizetype b = j;
    QChar vp = j > 0 ? vowelOf(r[j - 1], QChar()) : QChar();
    QChar vr = vp;
    while (a < p.size()) {
        if (b >= r.size()) return -1;
        const QChar pc = p[a];
        const QChar rc = r[b];
        const bool same = pc == rc || (rc == kLong && lengthens(vp, pc)) || (pc == kLong && lengthens(vr, rc));
        if (!same) return -1;
        vp = vowelOf(pc, vp);
        vr = vowelOf(rc, vr);
        ++a;
        ++b;
    }
    return int(b - j);
}

bool isLatin(QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); }
bool isKana(QChar c) { return isKatakana(c) || (c.unicode() >= 0x3041 && c.unicode() <= 0x3096); }
bool isHiragana(QChar c) { return c.unicode() >= 0x3041 && c.unicode() <= 0x309F; }
bool isBreak(QChar c) { return isSeparator(c) || (!c.isLetterOrNumber() && !isKana(c) && c != u'々' && c != u'〆'); }

// The readings of a number written in digits (up to 9999), in the forms numbers take in names.
QStringList numberWords(int n)
{
    if (n == 0) return {QStringLiteral("ゼロ"), QStringLiteral("レイ"), QStringLiteral("マル")};
    static const char16_t *const thousands[] = {u"", u"セン", u"ニセン", u"サンゼン", u"ヨンセン", u"ゴセン",
                                                 u"ロクセン", u"ナナセン", u"ハッセン", u"キュウセン"};
    static const char16_t *const hundreds[] = {u"", u"ヒャク", u"ニヒャク", u"サンビャク", u"ヨンヒャク", u"ゴヒャク",
                                                u"ロッピャク", u"ナナヒャク", u"ハッピャク", u"キュウヒャク"};
    const QString head = QString::fromUtf16(thousands[n / 1000 % 10]) + QString::fromUtf16(hundreds[n / 100 % 10]);
    QStringList out;
    const int rest = n % 100;
    if (rest == 0) return {head};
    for (const QString &r : numberReadings(rest)) out << head + r;
    return out;
}

// Whether a number (digits, or kanji numerals of a block) starts at i.
bool beforeNumber(const QString &name, qsizetype i)
{
    if (i >= name.size()) return false;
    if (name[i].isDigit()) return true;
    const qsizetype e = name.indexOf(QStringLiteral("丁目"), i);
    qsizetype at = 0;
    return e > i && chomeNumber(name.left(e + 2), &at) > 0 && at == i;
}

struct Token {
    Kind kind = Kind::Proper;
    QString text;    // the name's characters
    QString reading; // their reading
    const Part *part = nullptr;
    int number = 0;  // of 丁目
    bool glued = false; // a place name of one character with its 町 or 橋 ("本町")
};

// Where the name's parts are in the reading: the way through name and reading that finds the most of
// the known words, kana and letters. Empty when the reading cannot be the name's.
QList<Token> partsOf(const QString &name, const QString &reading)
{
    const qsizetype n = name.size();
    const qsizetype m = reading.size();
    constexpr int kUnreached = std::numeric_limits<int>::min();
    struct Step {
        int score = kUnreached;
        int fromI = 0, fromJ = 0;
        Kind kind = Kind::Proper;
        const Part *part = nullptr;
        int number = 0;
    };
    std::vector<Step> best(std::size_t((n + 1) * (m + 1)));
    const auto at = [&](qsizetype i, qsizetype j) -> Step & { return best[std::size_t(i * (m + 1) + j)]; };
    at(0, 0).score = 0;
    const auto reach = [&](qsizetype i, qsizetype j, qsizetype toI, qsizetype toJ, int gain, Kind kind,
                           const Part *part = nullptr, int number = 0) {
        if (toJ > m) return;
        Step &s = at(toI, toJ);
        const int score = at(i, j).score + gain;
        if (score > s.score) s = {score, int(i), int(j), kind, part, number};
    };
    // The end of the name's Latin run or katakana run that starts at i.
    const auto runEnd = [&](qsizetype i, bool (*in)(QChar)) {
        qsizetype k = i;
        while (k < n && in(name[k])) ++k;
        return k;
    };
    for (qsizetype i = 0; i <= n; ++i) {
        for (qsizetype j = 0; j <= m; ++j) {
            if (at(i, j).score == kUnreached) continue;
            if (j < m && isSeparator(reading[j])) reach(i, j, i, j + 1, 0, Kind::Break);
            if (i == n) continue;
            const QChar c = name[i];
            if (isBreak(c)) {
                reach(i, j, i + 1, j, 0, Kind::Break);
                if (j < m && isSeparator(reading[j])) reach(i, j, i + 1, j + 1, 0, Kind::Break);
                continue;
            }
            // <n>丁目
            if (const qsizetype e = name.indexOf(QStringLiteral("丁目"), i); e > i) {
                qsizetype numberAt = 0;
                const int number = chomeNumber(name.left(e + 2), &numberAt);
                if (number > 0 && numberAt == i) {
                    for (const QString &w : numberReadings(number)) {
                        const int a = spells(w, reading, j);
                        const int b = a < 0 ? -1 : spells(QStringLiteral("チョウメ"), reading, j + a);
                        if (b >= 0) reach(i, j, e + 2, j + a + b, 30, Kind::Chome, nullptr, number);
                    }
                }
            }
            for (const KnownPart &known : knownParts()) {
                const Part &p = *known.part;
                const QString &word = known.name;
                if (!QStringView(name).mid(i).startsWith(word)) continue;
                const qsizetype to = i + word.size();
                const bool atEnd = to == n;
                // 前 and 入口 end the name, or the name of a station ("成城学園前駅")
                if ((p.kind == Kind::Mae || p.kind == Kind::Iriguchi) &&
                    ((!atEnd && !QStringView(name).mid(to).startsWith(u'駅')) || i == 0))
                    continue;
                if (p.kind == Kind::Mae && name[i - 1] == u'駅') continue; // 駅前 is one word
                // 東西南北 before a place name, or inside the name before a number ("大通西4丁目")
                if (p.kind == Kind::Prefix && (atEnd || (i != 0 && !beforeNumber(name, to)))) continue;
                if ((p.kind == Kind::Attach || p.kind == Kind::Station || p.kind == Kind::Exit) && i == 0) continue;
                for (const QString &w : known.readings)
                    // the fuller of two readings where both fit ("ジョウ" before "ジョ")
                    if (const int k = spells(w, reading, j); k >= 0) reach(i, j, to, j + k, 10 * int(word.size()) + k, p.kind, &p);
            }
            if (isLatin(c)) {
                if (i > 0 && isLatin(name[i - 1])) continue; // the run is taken whole
                const qsizetype end = runEnd(i, isLatin);
                const QString run = name.mid(i, end - i);
                const int gain = 5 * int(run.size());
                // spelled as the reading spells letters or the number
                QList<qsizetype> ends{j};
                bool digits = true;
                for (QChar d : run) digits = digits && d.isDigit();
                if (digits && run.size() <= 4) {
                    ends.clear();
                    for (const QString &w : numberWords(run.toInt()))
                        if (const int k = spells(w, reading, j); k >= 0) ends << j + k;
                } else {
                    for (QChar letter : run) {
                        QList<qsizetype> next;
                        const int index = letter.toUpper().unicode() - 'A';
                        if (index >= 0 && index < 26)
                            for (qsizetype e : ends)
                                for (const QString &w : alternatives(kLetters[index]))
                                    if (const int k = spells(w, reading, e); k >= 0 && !next.contains(e + k)) next << e + k;
                        ends = next;
                    }
                }
                if (reading.mid(j).startsWith(run, Qt::CaseInsensitive)) ends << j + run.size();
                for (qsizetype e : ends) reach(i, j, end, e, gain, Kind::Latin);
                // a reading that spells them otherwise
                for (qsizetype k = 0; k <= 6 * run.size() && j + k <= m; ++k) reach(i, j, end, j + k, -20, Kind::Latin);
                continue;
            }
            const qsizetype katakanaEnd = isKatakana(c) ? runEnd(i, isKatakana) : i;
            // One katakana between other letters is a kanji's stand-in ("竹ノ内", "四ツ谷").
            const bool standIn = katakanaEnd == i + 1 && i > 0 && katakanaEnd < n && !isKana(name[i - 1]) &&
                                 !isLatin(name[i - 1]) && !isKana(name[katakanaEnd]) && !isLatin(name[katakanaEnd]);
            if (isKatakana(c) && !standIn) {
                if (i > 0 && isKatakana(name[i - 1])) continue;
                const qsizetype end = katakanaEnd;
                const QString run = name.mid(i, end - i);
                // number 1: the reading spells the word (else the reading says what it is)
                if (const int k = spells(run, reading, j); k >= 0)
                    reach(i, j, end, j + k, 2 * int(run.size()), Kind::Katakana, nullptr, 1);
                for (qsizetype k = 1; k <= 3 * run.size() && j + k <= m; ++k) reach(i, j, end, j + k, -10, Kind::Katakana);
                continue;
            }
            if (isHiragana(c) || standIn) {
                if (const int k = spells(QString(toKatakana(c)), reading, j); k >= 0) reach(i, j, i + 1, j + k, 1, Kind::Proper);
                continue;
            }
            // a kanji: one to six kana of the reading
            // (seldom from a kana that cannot begin a word)
            const bool odd = j < m && QStringLiteral("ンッーャュョァィゥェォ").contains(reading[j]);
            for (qsizetype k = 1; k <= 6 && j + k <= m && !isSeparator(reading[j + k - 1]); ++k)
                reach(i, j, i + 1, j + k, odd ? -5 : 0, Kind::Proper);
        }
    }
    if (at(n, m).score == kUnreached) return {};
    QList<Token> tokens;
    for (qsizetype i = n, j = m; i > 0 || j > 0;) {
        const Step &s = at(i, j);
        Token t{s.kind, name.mid(s.fromI, i - s.fromI), reading.mid(s.fromJ, j - s.fromJ), s.part, s.number};
        tokens.prepend(t);
        i = s.fromI;
        j = s.fromJ;
    }
    return tokens;
}

// Neighbouring pieces of one place name as one.
void mergeProper(QList<Token> &t)
{
    for (qsizetype k = 1; k < t.size();) {
        if (t[k].kind == Kind::Proper && t[k - 1].kind == Kind::Proper) {
            t[k - 1].text += t[k].text;
            t[k - 1].reading += t[k].reading;
            t[k - 1].glued = false;
            t.removeAt(k);
        } else {
            ++k;
        }
    }
}

QString wordOf(const QString &reading) { return titleCase(hepburn(reading)); }

// True when what follows token k is only translated words (and breaks): a common noun is translated
// where it ends the name ("室蘭市役所" Muroran City Hall), not where it names what the stop is
// before or at ("市役所前" Shiyakusho-mae).
bool endsTheName(const QList<Token> &t, qsizetype k)
{
    for (qsizetype i = k + 1; i < t.size(); ++i) {
        const Kind kind = t[i].kind;
        if (kind == Kind::Break || kind == Kind::Exit) continue;
        if (kind == Kind::Common && t[i].part->english) continue;
        return false;
    }
    return true;
}

QString englishOf(QList<Token> t)
{
    mergeProper(t);
    // 町 and 橋 after a name of one character are one word with it ("Honmachi", "Takahashi"); the
    // direction before a place name is one with a name of one character ("Higashimachi").
    for (qsizetype k = 1; k < t.size(); ++k)
        if (t[k].kind == Kind::Attach &&
            ((t[k - 1].kind == Kind::Proper && t[k - 1].text.size() == 1) || t[k - 1].kind == Kind::Prefix)) {
            t[k - 1].kind = Kind::Proper;
            t[k - 1].text += t[k].text;
            t[k - 1].reading += t[k].reading;
            t[k - 1].glued = true;
            t.removeAt(k--);
        }
    // what the glueing made neighbours ("出町" "柳" is "Demachiyanagi"); a street of Kyoto's or
    // Sapporo's grid stays a word ("Shichijo Omiya")
    for (qsizetype k = 1; k < t.size(); ++k)
        if (t[k].kind == Kind::Proper && t[k - 1].kind == Kind::Proper && !t[k - 1].text.endsWith(u'条')) {
            t[k - 1].text += t[k].text;
            t[k - 1].reading += t[k].reading;
            t[k - 1].glued = t[k - 1].glued && t[k].glued;
            t.removeAt(k--);
        }
    if (t.size() > 1 && t[0].kind == Kind::Prefix && t[1].kind == Kind::Proper && t[1].text.size() == 1 && !t[1].glued) {
        t[0].kind = Kind::Proper;
        t[0].text += t[1].text;
        t[0].reading += t[1].reading;
        t.removeAt(1);
    }
    QStringList words;
    bool newWord = true; // a break came: the next part starts a word even where it would join
    bool afterStation = false;
    for (qsizetype k = 0; k < t.size(); ++k) {
        const Token &x = t[k];
        const bool joinable = !words.isEmpty() && !newWord;
        newWord = false;
        switch (x.kind) {
        case Kind::Break:
            newWord = true;
            continue;
        case Kind::Prefix:
            if (k + 1 < t.size() && t[k + 1].kind == Kind::Proper) {
                words << wordOf(x.reading) + QLatin1Char('-') + wordOf(t[k + 1].reading);
                ++k;
            } else {
                words << wordOf(x.reading);
            }
            break;
        case Kind::Proper:
            words << wordOf(x.reading);
            break;
        case Kind::Latin:
            words << x.text;
            break;
        case Kind::Katakana: {
            const QString english = x.number ? loanword(x.text) : QString();
            words << (english.isEmpty() ? wordOf(x.reading) : english);
            break;
        }
        case Kind::Common: {
            if (x.part->english && endsTheName(t, k)) {
                if (k > 0 && t[k - 1].kind == Kind::Common && !words.isEmpty()) {
                    const Phrase *found = nullptr;
                    for (const Phrase &p : kPhrases)
                        if (t[k - 1].text == QString::fromUtf16(p.first) && x.text == QString::fromUtf16(p.second)) found = &p;
                    if (found) {
                        words.last() = QString::fromLatin1(found->english);
                        break;
                    }
                }
                words << QString::fromLatin1(x.part->english);
            } else {
                words << wordOf(x.reading);
            }
            break;
        }
        case Kind::Station:
            if (endsTheName(t, k)) {
                words << QString::fromLatin1(x.part->english);
                afterStation = true;
                continue;
            }
            words << wordOf(x.reading);
            break;
        case Kind::Exit:
            words << (afterStation ? QString::fromLatin1(x.part->english) : wordOf(x.reading));
            break;
        case Kind::Mae:
            if (!words.isEmpty()) words.last() += QStringLiteral("-mae");
            else words << QStringLiteral("Mae");
            break;
        case Kind::Attach:
            if (joinable) words.last() += QLatin1Char('-') + hepburn(x.reading);
            else words << wordOf(x.reading);
            break;
        case Kind::Iriguchi:
            words << wordOf(x.reading);
            break;
        case Kind::Chome:
            words << QStringLiteral("%1-chome").arg(x.number);
            break;
        }
        afterStation = false;
    }
    words.removeAll(QString());
    return words.join(QLatin1Char(' '));
}

} // namespace

QString romanisedName(const QString &name, const QString &reading)
{
    const QString r = katakana(reading).trimmed();
    if (r.isEmpty()) return {};
    const QString n = name.normalized(QString::NormalizationForm_KC).trimmed();
    // Names and readings of signs' length; anything longer is read as one word.
    if (n.size() <= 48 && r.size() <= 160) {
        const QList<Token> parts = partsOf(n, r);
        if (!parts.isEmpty()) return englishOf(parts);
    }
    return romanisedWhole(name, reading);
}

} // namespace kz::lcd
