#include "sound/readingrules.h"

#include <QStringList>

#include <optional>

#include <algorithm>
#include <vector>

namespace kz::sound {
namespace {

using reading::kMaxText;

const QChar kRubyOpen(0x300A);  // 《
const QChar kRubyClose(0x300B); // 》
const QChar kRubyBar(0xFF5C);   // ｜
const QString kPause = QStringLiteral("、");
const QString kStop = QStringLiteral("。");

bool isKanji(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF) ||
           u == 0x3005 /*々*/ || u == 0x3006 /*〆*/ || u == 0x30F6 /*ヶ*/ || u == 0x30F5 || c.isSurrogate();
}
bool isHiragana(QChar c) { return c.unicode() >= 0x3041 && c.unicode() <= 0x309F; }
bool isKatakana(QChar c) { return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c.unicode() == 0x30FC; }
bool isKana(QChar c) { return isHiragana(c) || isKatakana(c); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
QChar at(const QString &t, qsizetype i) { return i >= 0 && i < t.size() ? t[i] : QChar(); }
bool isLatin(QChar c) { return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')); }

// A piece of text on its way to the voice: either still to be read, or read already (katakana).
struct Piece {
    QString text;
    bool read = false;
};

// Splits off ruby: base《reading》 (the base is what follows ｜ or |, else the kanji just before).
std::vector<Piece> splitRuby(const QString &text)
{
    std::vector<Piece> out;
    QString plain;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == kRubyOpen) {
            const qsizetype close = text.indexOf(kRubyClose, i + 1);
            if (close < 0) { // an unclosed bracket is not spoken
                ++i;
                continue;
            }
            const QString ruby = text.mid(i + 1, close - i - 1);
            qsizetype bar = std::max(plain.lastIndexOf(kRubyBar), plain.lastIndexOf(QLatin1Char('|')));
            if (bar >= 0) {
                plain.truncate(bar);
            } else {
                qsizetype start = plain.size();
                while (start > 0 && isKanji(plain[start - 1])) --start;
                plain.truncate(start);
            }
            plain.remove(kRubyBar);
            plain.remove(QLatin1Char('|'));
            if (!plain.isEmpty()) out.push_back({plain, false});
            plain.clear();
            QString kana;
            for (QChar k : reading::toKatakana(ruby))
                if (isKatakana(k)) kana += k;
            if (!kana.isEmpty()) out.push_back({kana, true});
            i = close + 1;
            continue;
        }
        if (c == kRubyClose) {
            ++i;
            continue;
        }
        plain += c;
        ++i;
    }
    // A bar that marked no ruby is not spoken either.
    plain.remove(kRubyBar);
    plain.remove(QLatin1Char('|'));
    if (!plain.isEmpty()) out.push_back({plain, false});
    return out;
}

const char *const kDigit[10] = {"ゼロ", "イチ", "ニ", "サン", "ヨン", "ゴ", "ロク", "ナナ", "ハチ", "キュウ"};
QString digitText(int d) { return QString::fromUtf8(kDigit[d]); }

// A number as its spoken parts, so that a counter can change the last one.
QStringList numberParts(qint64 n)
{
    QStringList parts;
    if (n <= 0) return {digitText(0)};
    static const char *const unit[4] = {"", "マン", "オク", "チョウ"};
    int groups[4] = {};
    for (int g = 0; g < 4; ++g) {
        groups[g] = int(n % 10000);
        n /= 10000;
    }
    for (int g = 3; g >= 0; --g) {
        const int v = groups[g];
        if (v == 0) continue;
        const int th = v / 1000, hu = v / 100 % 10, te = v / 10 % 10, on = v % 10;
        if (th) {
            if (th == 1) parts << (g > 0 && hu == 0 && te == 0 && on == 0 ? QStringLiteral("イッセン") : QStringLiteral("セン"));
            else if (th == 3) parts << QStringLiteral("サンゼン");
            else if (th == 8) parts << QStringLiteral("ハッセン");
            else parts << digitText(th) + QStringLiteral("セン");
        }
        if (hu) {
            if (hu == 1) parts << QStringLiteral("ヒャク");
            else if (hu == 3) parts << QStringLiteral("サンビャク");
            else if (hu == 6) parts << QStringLiteral("ロッピャク");
            else if (hu == 8) parts << QStringLiteral("ハッピャク");
            else parts << digitText(hu) + QStringLiteral("ヒャク");
        }
        if (te) parts << (te == 1 ? QString() : digitText(te)) + QStringLiteral("ジュウ");
        if (on) {
            if (g == 3 && on == 1 && v == 1) parts << QStringLiteral("イッ");
            else if (g == 3 && on == 8 && v % 10 == 8) parts << QStringLiteral("ハッ");
            else parts << digitText(on);
        }
        if (g > 0) parts << QString::fromUtf8(unit[g]);
    }
    return parts;
}

// Which last parts a counter makes short (イッ, ロッ, ハッ, ジュッ, ヒャッ).
enum class Short { None, P, S };

QString shortened(const QString &last, Short kind, bool *changed)
{
    *changed = false;
    if (kind == Short::None) return last;
    static const char *const pEnds[] = {"イチ", "ロク", "ハチ", "ジュウ", "ヒャク", "ピャク", "ビャク"};
    static const char *const sEnds[] = {"イチ", "ハチ", "ジュウ"};
    const char *const *ends = kind == Short::P ? pEnds : sEnds;
    const int count = kind == Short::P ? 7 : 3;
    for (int i = 0; i < count; ++i) {
        const QString e = QString::fromUtf8(ends[i]);
        if (last.endsWith(e)) {
            *changed = true;
            return last.left(last.size() - 1) + QStringLiteral("ッ");
        }
    }
    return last;
}

struct Counter {
    const char *word;
    const char *reading;
    Short kind;
    // Changes of the last part: ヨン→ヨ, ナナ→シチ, キュウ→ク.
    bool yo = false;
    bool shichi = false;
    bool ku = false;
};

const Counter kCounters[] = {
    {"丁目", "チョウメ", Short::S},
    {"番線", "バンセン", Short::None},
    {"番街", "バンガイ", Short::None},
    {"番町", "バンチョウ", Short::None, true}, // 四番町 ヨバンチョウ
    {"番丁", "バンチョウ", Short::None, true},
    {"番通り", "バンドオリ", Short::None},
    {"条通り", "ジョウドオリ", Short::None, true, true, true},
    {"条通", "ジョウドオリ", Short::None, true, true, true},
    {"丁目通り", "チョウメドオリ", Short::S},
    {"番乗り場", "バンノリバ", Short::None},
    {"番のりば", "バンノリバ", Short::None},
    {"番目", "バンメ", Short::None},
    {"番地", "バンチ", Short::None},
    {"番", "バン", Short::None},
    {"号車", "ゴウシャ", Short::None},
    {"号線", "ゴウセン", Short::None},
    {"号", "ゴウ", Short::None},
    {"時間", "ジカン", Short::None, true, false, true},
    {"時台", "ジダイ", Short::None, true, true, true},
    {"時頃", "ジゴロ", Short::None, true, true, true},
    {"時", "ジ", Short::None, true, true, true},
    {"分間", "フンカン", Short::P},
    {"分", "フン", Short::P},
    {"秒間", "ビョウカン", Short::None},
    {"秒", "ビョウ", Short::None},
    {"円玉", "エンダマ", Short::None, true},
    {"円札", "エンサツ", Short::None, true},
    {"円", "エン", Short::None, true},
    {"人", "ニン", Short::None, true},
    {"名", "メイ", Short::None},
    {"回", "カイ", Short::P},
    {"階", "カイ", Short::P},
    {"個", "コ", Short::P},
    {"本", "ホン", Short::P},
    {"台", "ダイ", Short::None},
    {"枚", "マイ", Short::None},
    {"両", "リョウ", Short::None},
    {"便", "ビン", Short::None},
    {"歳", "サイ", Short::S},
    {"才", "サイ", Short::S},
    {"年", "ネン", Short::None, true},
    {"月", "ガツ", Short::None, true, true, true},
    {"日間", "ニチカン", Short::None},
    {"日目", "ニチメ", Short::None},
    {"日", "ニチ", Short::None},
    {"週間", "シュウカン", Short::S},
    {"ヶ月", "カゲツ", Short::P},
    {"か月", "カゲツ", Short::P},
    {"カ月", "カゲツ", Short::P},
    {"ヵ月", "カゲツ", Short::P},
    {"か所", "カショ", Short::P},
    {"ヶ所", "カショ", Short::P},
    {"箇所", "カショ", Short::P},
    {"回目", "カイメ", Short::P},
    {"条", "ジョウ", Short::None, true, true, true}, // 4条 ヨジョウ, 7条 シチジョウ, 9条 クジョウ
    {"度", "ド", Short::None},
    {"割", "ワリ", Short::None},
    {"倍", "バイ", Short::None},
    {"席", "セキ", Short::S},
    {"区間", "クカン", Short::P},
    {"つ目", "ツメ", Short::None},
    {"つ", "ツ", Short::None},
    {"丁", "チョウ", Short::S},
    {"区", "ク", Short::None},
    {"系統", "ケイトウ", Short::None},
    {"km", "キロメートル", Short::None},
    {"kg", "キログラム", Short::None},
    {"m", "メートル", Short::None},
    {"%", "パーセント", Short::P},
};

const Counter *counterOf(const QString &word)
{
    for (const Counter &c : kCounters)
        if (word == QString::fromUtf8(c.word)) return &c;
    return nullptr;
}

QString dayReading(qint64 n)
{
    static const char *const days[] = {"", "ツイタチ", "フツカ", "ミッカ", "ヨッカ", "イツカ", "ムイカ",
                                       "ナノカ", "ヨウカ", "ココノカ", "トオカ"};
    if (n >= 1 && n <= 10) return QString::fromUtf8(days[n]);
    if (n == 14) return QStringLiteral("ジュウヨッカ");
    if (n == 20) return QStringLiteral("ハツカ");
    if (n == 24) return QStringLiteral("ニジュウヨッカ");
    return QString();
}


bool isKanjiOrKatakana(QChar c);

// 1日 is a date after a month (1月1日 ツイタチ) and a span before what is counted or named
// (1日乗車券, 1日3便, 1日1回 イチニチ); alone or before a particle it is the date. Empty for
// every other count.
QString dayInContext(qint64 n, const QString &counter, const QString &before, const QString &after)
{
    if (n != 1 || counter != QStringLiteral("日")) return QString();
    if (before.endsWith(QStringLiteral("月"))) return QStringLiteral("ツイタチ");
    const QChar next = after.isEmpty() ? QChar() : after[0];
    const bool counted = next.isDigit() || isKanjiOrKatakana(next) || (next.unicode() >= 'A' && next.unicode() <= 'z')
                      || after.startsWith(QStringLiteral("の")) || after.startsWith(QStringLiteral("に1"))
                      || after.startsWith(QStringLiteral("中"));
    return counted ? QStringLiteral("イチニチ") : QString();
}

bool isKanjiOrKatakana(QChar c) { return isKanji(c) || (isKatakana(c) && c.unicode() != 0x30FC); }


// 方 is a person (カタ) after の or な, or after a verb, when a particle, a pause or the end follows:
// お降りの方は, 不自由な方に, 降りる方は, お降りの方、, ご利用の方へ. After the words of place and
// direction it stays ホウ (後ろの方へ, 前の方に, 奥の方).
bool isPersonKata(const std::vector<reading::Word> &words, std::size_t i)
{
    const reading::Word *before = i > 0 ? &words[i - 1] : nullptr;
    const reading::Word *after = i + 1 < words.size() ? &words[i + 1] : nullptr;
    // や is a particle that MeCab tags as an ending at times (方や).
    // A pause or the end after it counts as a particle (お降りの方、いらっしゃいませんか).
    const bool particle = !after || after->pos == QStringLiteral("助詞") || after->pos == QStringLiteral("記号")
                       || after->surface == QStringLiteral("や");
    if (!before || !particle) return false;
    static const QStringList places{
        QStringLiteral("前"), QStringLiteral("後ろ"), QStringLiteral("後"), QStringLiteral("奥"), QStringLiteral("右"),
        QStringLiteral("左"), QStringLiteral("手前"), QStringLiteral("先"), QStringLiteral("上"),
        QStringLiteral("下"), QStringLiteral("東"), QStringLiteral("西"), QStringLiteral("南"), QStringLiteral("北"),
        QStringLiteral("こちら"), QStringLiteral("そちら"), QStringLiteral("あちら"), QStringLiteral("どちら"),
        QStringLiteral("窓"), QStringLiteral("通路"), QStringLiteral("出口"), QStringLiteral("入口"), QStringLiteral("車内"),
        QStringLiteral("駅"), QStringLiteral("反対"), QStringLiteral("逆"), QStringLiteral("両"), QStringLiteral("一"),
        QStringLiteral("中ほど"), QStringLiteral("運転席"), QStringLiteral("前方"), QStringLiteral("後方"), QStringLiteral("後部"),
        QStringLiteral("前部"), QStringLiteral("ドア"), QStringLiteral("扉"), QStringLiteral("窓側"), QStringLiteral("通路側"),
        QStringLiteral("降車口"), QStringLiteral("乗車口"), QStringLiteral("出入口"), QStringLiteral("反対側"),
        QStringLiteral("向こう"), QStringLiteral("山"), QStringLiteral("海"), QStringLiteral("川"), QStringLiteral("街"),
        QStringLiteral("町"), QStringLiteral("市内"), QStringLiteral("郊外")};
    if (before->surface == QStringLiteral("の")) {
        // The words before の, as written: MeCab may have cut a place word in two (中ほど, 運転席).
        QString ahead;
        for (std::size_t k = i - 1; k > 0 && k + 3 >= i; --k) ahead.prepend(words[k - 1].surface);
        return std::none_of(places.begin(), places.end(), [&](const QString &p) { return ahead.endsWith(p); });
    }
    if (before->surface == QStringLiteral("な")) return true;
    // A verb or its ending in the plain form before it: 降りる方, 乗られた方.
    const bool verbal = before->pos == QStringLiteral("動詞") || before->pos == QStringLiteral("助動詞")
                     || before->pos == QStringLiteral("形容詞");
    return verbal && before->inflection == QStringLiteral("基本形");
}


// ヶ and its other spellings: ケ, ヵ, small and large.
bool isPlaceKa(const QString &surface)
{
    return surface == QStringLiteral("ヶ") || surface == QStringLiteral("ケ") || surface == QStringLiteral("ヵ")
        || surface == QStringLiteral("ｹ");
}

// Place words of native reading that 大 before them makes オオ.
bool isNativePlaceWord(const QString &surface)
{
    static const QStringList words{
        QStringLiteral("手前"), QStringLiteral("手"), QStringLiteral("手町"), QStringLiteral("街道"), QStringLiteral("通り"),
        QStringLiteral("通"), QStringLiteral("橋"), QStringLiteral("池"), QStringLiteral("沢"), QStringLiteral("川"),
        QStringLiteral("島"), QStringLiteral("森"), QStringLiteral("野"), QStringLiteral("原"), QStringLiteral("谷"),
        QStringLiteral("坂"), QStringLiteral("町"), QStringLiteral("浜"), QStringLiteral("崎"), QStringLiteral("津"),
        QStringLiteral("宮"), QStringLiteral("門"), QStringLiteral("鳥居"), QStringLiteral("曲"), QStringLiteral("曲り"),
        QStringLiteral("田"), QStringLiteral("畑"), QStringLiteral("堀"), QStringLiteral("塚"), QStringLiteral("井"),
        QStringLiteral("久保"), QStringLiteral("窪"), QStringLiteral("江"), QStringLiteral("浦"), QStringLiteral("林"),
        QStringLiteral("杉"), QStringLiteral("松"), QStringLiteral("石"), QStringLiteral("岩"), QStringLiteral("平"),
        QStringLiteral("広場"), QStringLiteral("屋敷"), QStringLiteral("久保田"), QStringLiteral("洲")};
    return words.contains(surface);
}

struct KanjiNumber {
    qint64 value;
    qsizetype end; // just after the numerals
    QString counter;
};

// Kanji numerals before a counter of addresses, money and things (一丁目, 二十三番, 五百円玉), read
// as the number they are. Others are left to the pronouncer, which knows them in words (一律,
// 十分に, 一日, 五日市).
std::optional<KanjiNumber> kanjiNumberAt(const QString &t, qsizetype i)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    static const QStringList counters{
        QStringLiteral("丁目通り"), QStringLiteral("丁目"), QStringLiteral("番街"), QStringLiteral("番町"), QStringLiteral("番丁"), QStringLiteral("番地"), QStringLiteral("番線"),
        QStringLiteral("番乗り場"), QStringLiteral("番のりば"), QStringLiteral("番"), QStringLiteral("条通り"), QStringLiteral("条"),
        QStringLiteral("号車"), QStringLiteral("号線"), QStringLiteral("号"), QStringLiteral("円玉"), QStringLiteral("円札"),
        QStringLiteral("円"), QStringLiteral("枚"), QStringLiteral("階"), QStringLiteral("両"), QStringLiteral("便"),
        QStringLiteral("系統"), QStringLiteral("名")};
    if (i > 0 && (digits.contains(t[i - 1]) || QStringLiteral("十百千万第").contains(t[i - 1]))) return std::nullopt;
    qint64 total = 0, section = 0, digit = -1;
    qsizetype j = i;
    for (; j < t.size(); ++j) {
        const QChar c = t[j];
        const qsizetype d = digits.indexOf(c);
        if (d >= 0) {
            if (digit >= 0) return std::nullopt; // 二三: not a number written this way
            digit = d;
            continue;
        }
        const qint64 unit = c == QChar(0x5341) ? 10 : c == QChar(0x767E) ? 100 : c == QChar(0x5343) ? 1000 : 0;
        if (unit) {
            section += (digit < 0 ? 1 : digit) * unit;
            digit = -1;
            continue;
        }
        if (c == QChar(0x4E07)) { // 万
            total += (section + std::max<qint64>(digit, 0)) * 10000;
            section = 0;
            digit = -1;
            continue;
        }
        break;
    }
    if (j == i) return std::nullopt;
    const qint64 value = total + section + std::max<qint64>(digit, 0);
    for (const QString &w : counters)
        if (t.mid(j, w.size()) == w) return KanjiNumber{value, j, w};
    return std::nullopt;
}

// 坂 and 橋 just after a street number are part of its name and voiced (五条坂 ゴジョウザカ,
// 三条大橋 is the dictionary's): the pronouncer, handed them alone, would not know. Returns the
// characters read.
template <typename Say>
qsizetype sayBoundSuffix(const QString &t, qsizetype i, const QString &counter, Say &say)
{
    static const QStringList streets{QStringLiteral("条"), QStringLiteral("丁目"), QStringLiteral("番"), QStringLiteral("番町"),
                                     QStringLiteral("番丁")};
    if (!streets.contains(counter) || i >= t.size()) return 0;
    if (i + 1 < t.size() && isKanji(t[i + 1]) && t[i + 1] != QChar(0x524D) /*前*/) return 0;
    if (t[i] == QChar(0x5742)) { // 坂
        say(QStringLiteral("ザカ"));
        return 1;
    }
    if (t[i] == QChar(0x6A4B)) { // 橋
        say(QStringLiteral("バシ"));
        return 1;
    }
    return 0;
}

} // namespace

namespace reading {

QString toKatakana(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096) c = QChar(ushort(c.unicode() + 0x60));
    return out;
}

QString number(qint64 n) { return numberParts(n).join(QString()); }

const QStringList &counters()
{
    static const QStringList list = [] {
        QStringList l;
        for (const Counter &c : kCounters) l << QString::fromUtf8(c.word);
        std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return l;
    }();
    return list;
}

QString counted(qint64 n, const QString &word)
{
    const Counter *c = counterOf(word);
    if (!c) return QString();
    if (word == QStringLiteral("人")) {
        if (n == 1) return QStringLiteral("ヒトリ");
        if (n == 2) return QStringLiteral("フタリ");
    }
    if (word == QStringLiteral("日")) {
        const QString d = dayReading(n);
        if (!d.isEmpty()) return d;
    }
    // A span of days: 1日間 イチニチカン, else the date's own reading (ミッカカン, トオカメ).
    if (word == QStringLiteral("日間") || word == QStringLiteral("日目")) {
        const QString tail = word == QStringLiteral("日間") ? QStringLiteral("カン") : QStringLiteral("メ");
        if (n == 1) return QStringLiteral("イチニチ") + tail;
        const QString d = dayReading(n);
        if (!d.isEmpty()) return d + tail;
    }
    // Things counted in native numerals: ひとつ ... ここのつ, とお.
    if (word == QStringLiteral("つ") || word == QStringLiteral("つ目")) {
        static const char *const native[] = {"", "ヒトツ", "フタツ", "ミッツ", "ヨッツ", "イツツ", "ムッツ",
                                             "ナナツ", "ヤッツ", "ココノツ"};
        const QString tail = word == QStringLiteral("つ目") ? QStringLiteral("メ") : QString();
        if (n >= 1 && n <= 9) return QString::fromUtf8(native[n]) + tail;
        if (n == 10) return QStringLiteral("トオ") + tail;
        return QString(); // not a count of this kind: the digits are read alone
    }
    // Zero o'clock and zero minutes are レイ.
    if (n == 0 && (word == QStringLiteral("時") || word == QStringLiteral("分") || word == QStringLiteral("時間")))
        return QStringLiteral("レイ") + QString::fromUtf8(c->reading);
    if (word == QStringLiteral("月")) {
        if (n == 4) return QStringLiteral("シガツ");
    }
    QStringList parts = numberParts(n);
    QString last = parts.takeLast();
    QString reading = QString::fromUtf8(c->reading);
    if (c->yo && last == QStringLiteral("ヨン")) last = QStringLiteral("ヨ");
    if (c->shichi && last == QStringLiteral("ナナ")) last = QStringLiteral("シチ");
    if (c->ku && last == QStringLiteral("キュウ")) last = QStringLiteral("ク");
    bool isShort = false;
    last = shortened(last, c->kind, &isShort);
    const QChar head = reading[0];
    const bool hRow = head == QChar(0x30D5) /*フ*/ || head == QChar(0x30DB) /*ホ*/;
    if (hRow) {
        // 分 and 本: ップン/ッポン after a short part, プン/ボン after ン (but ヨンホン).
        const bool fun = head == QChar(0x30D5);
        if (isShort) reading.replace(0, 1, fun ? QStringLiteral("プ") : QStringLiteral("ポ"));
        else if (last.endsWith(QStringLiteral("ン")) && (fun || last != QStringLiteral("ヨン")))
            reading.replace(0, 1, fun ? QStringLiteral("プ") : QStringLiteral("ボ"));
    }
    if (word == QStringLiteral("階") && last.endsWith(QStringLiteral("サン"))) reading = QStringLiteral("ガイ");
    return parts.join(QString()) + last + reading;
}

QString lengthened(const QString &kana)
{
    // The kana whose vowel is o, with the small ョ and ォ.
    static const QString oRow = QStringLiteral("オコゴソゾトドノホボポモヨロヲョォ");
    QString out = kana;
    for (qsizetype i = 1; i < out.size(); ++i)
        if (out[i] == QChar(0x30A6) /*ウ*/ && oRow.contains(out[i - 1])) out[i] = QChar(0x30FC);
    return out;
}

QString soundKey(const QString &kana)
{
    static const QString oRow = QStringLiteral("オコゴソゾトドノホボポモヨロヲョォ");
    static const QString eRow = QStringLiteral("エケゲセゼテデネヘベペメレェ");
    static const QString uRow = QStringLiteral("ウクグスズツヅヌフブプムユルュゥ");
    // ウ after o and u, オ after o, イ after e: the vowel before it said long.
    QString out;
    for (QChar c : toKatakana(kana)) {
        if (c == kPause[0] || c == kStop[0] || c.isSpace()) continue;
        if (c == QChar(0x30C5)) c = QChar(0x30BA); // ヅ sounds ズ
        if (c == QChar(0x30C2)) c = QChar(0x30B8); // ヂ sounds ジ
        if (!out.isEmpty()) {
            const QChar last = out.back();
            const bool longO = (c == QChar(0x30A6) || c == QChar(0x30AA)) && oRow.contains(last);
            const bool longU = c == QChar(0x30A6) && uRow.contains(last);
            const bool longE = c == QChar(0x30A4) && eRow.contains(last);
            if (longO || longU || longE) c = QChar(0x30FC);
        }
        out += c;
    }
    return out;
}

const QList<QPair<QString, QStringList>> &habitWords()
{
    static const QList<QPair<QString, QStringList>> words{
        {QStringLiteral("新田"), {QStringLiteral("シンデン"), QStringLiteral("ニッタ"), QStringLiteral("シンタ"), QStringLiteral("アラタ")}},
        {QStringLiteral("町"), {QStringLiteral("マチ"), QStringLiteral("チョウ")}},
        {QStringLiteral("東"), {QStringLiteral("ヒガシ"), QStringLiteral("トウ"), QStringLiteral("アズマ")}},
        {QStringLiteral("原"), {QStringLiteral("ハラ"), QStringLiteral("ワラ"), QStringLiteral("バラ")}}};
    return words;
}

namespace {

// The long vowels of a habit's readings in one spelling, for finding them in readings of either.
QString habitKey(const QString &kana)
{
    QString k = toKatakana(kana);
    k.replace(QStringLiteral("チョー"), QStringLiteral("チョウ"));
    k.replace(QStringLiteral("トー"), QStringLiteral("トウ"));
    return k;
}

// Names of 東 that are トウ wherever they are.
bool isOnEast(const QString &surface)
{
    static const QStringList words{
        QStringLiteral("東京"), QStringLiteral("東北"), QStringLiteral("東海"), QStringLiteral("東洋"), QStringLiteral("東部"),
        QStringLiteral("東武"), QStringLiteral("東急"), QStringLiteral("東大"), QStringLiteral("東横"), QStringLiteral("東名"),
        QStringLiteral("東予"), QStringLiteral("東濃"), QStringLiteral("東和"), QStringLiteral("東光"), QStringLiteral("東陽"),
        QStringLiteral("東映"), QStringLiteral("東宝"), QStringLiteral("東芝"), QStringLiteral("東亜"), QStringLiteral("東南"),
        QStringLiteral("東西"), QStringLiteral("東方"), QStringLiteral("東邦"), QStringLiteral("東照宮"), QStringLiteral("東大寺")};
    return std::any_of(words.begin(), words.end(), [&](const QString &w) { return surface.startsWith(w); });
}

// The reading a habit gives a word as the pronouncer read it; empty when it does not apply.
QString withHabit(const Word &w, const NameHabits &habits, Style style)
{
    if (habits.isEmpty()) return QString();
    for (const auto &[word, ways] : habitWords()) {
        const auto habit = habits.readings.constFind(word);
        if (habit == habits.readings.cend()) continue;
        // 東 as a word of its own, or heading a place name the dictionary reads トウ (東新 of 東新町),
        // but for the names all read so (東京, 東北 ...); the others also at the end of a name
        // (栄町, 萩原, 上新田).
        if (word == QStringLiteral("東") && w.surface.size() > 1 && w.surface.startsWith(word) && w.pos1 == QStringLiteral("固有名詞")
            && *habit == QStringLiteral("ヒガシ") && !isOnEast(w.surface)) {
            const QString pron = habitKey(w.spelling.isEmpty() ? w.pron : w.spelling);
            if (pron.startsWith(QStringLiteral("トウ"))) {
                const QString r = QStringLiteral("ヒガシ") + pron.mid(2);
                return style == Style::Spoken ? lengthened(r) : r;
            }
        }
        const bool applies = w.surface == word || (word != QStringLiteral("東") && w.surface.endsWith(word));
        if (!applies) continue;
        const QString pron = habitKey(w.spelling.isEmpty() ? w.pron : w.spelling);
        for (const QString &way : ways) {
            if (!pron.endsWith(way)) continue;
            if (way == *habit) return QString();
            const QString r = pron.left(pron.size() - way.size()) + *habit;
            return style == Style::Spoken ? lengthened(r) : r;
        }
    }
    return QString();
}

} // namespace

QString joinWords(const std::vector<Word> &words, const std::function<QString(const QString &)> &unknown, Style style,
                  const NameHabits &habits)
{
    const bool spelled = style == Style::Spelled;
    QString out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word &w = words[i];
        const Word *before = i > 0 ? &words[i - 1] : nullptr;
        const Word *after = i + 1 < words.size() ? &words[i + 1] : nullptr;
        if (w.pos == QStringLiteral("記号")) {
            if (w.surface == kPause || w.surface == kStop) out += w.surface;
            continue;
        }
        // The ヶ of place names, left to the dictionary (市ヶ谷 イチガヤ, not 市が谷); where it is a
        // word of its own between names it is ガ (つつじヶ丘, 緑ケ丘), never the letter.
        if (isPlaceKa(w.surface) && before && after && before->pos != QStringLiteral("記号") && before->pos1 != QStringLiteral("数")
            && after->pos == QStringLiteral("名詞")) {
            out += QStringLiteral("ガ");
            continue;
        }
        if (w.pron.isEmpty() && (!spelled || w.spelling.isEmpty())) {
            out += unknown(w.surface);
            continue;
        }
        if (w.surface == QStringLiteral("方") && isPersonKata(words, i)) {
            out += QStringLiteral("カタ");
            continue;
        }
        // 橋 after a name is the bridge of that name: バシ, ハシ after の (桜橋 サクラバシ, 中の橋
        // ナカノハシ); キョウ is for 橋 in words of Chinese reading, which the dictionary has whole.
        const bool afterNo = before && (before->surface == QStringLiteral("の") || before->surface == QStringLiteral("ノ"))
                          && i >= 2 && words[i - 2].pos == QStringLiteral("名詞");
        if (w.surface == QStringLiteral("橋") && before && (afterNo || (before->pos == QStringLiteral("名詞") && before->pos1 != QStringLiteral("数")))
            && (w.pron.startsWith(QStringLiteral("キョ")) || w.pron.startsWith(QStringLiteral("ハシ")))) {
            out += afterNo ? QStringLiteral("ハシ") : QStringLiteral("バシ");
            continue;
        }
        // 口 after a name is the way in there (登山口 トザングチ, 元宇品口), not コウ.
        if (w.surface == QStringLiteral("口") && w.pos1 == QStringLiteral("接尾") && before && before->pos == QStringLiteral("名詞")
            && before->pos1 != QStringLiteral("数") && (w.pron == QStringLiteral("コウ") || w.pron == QStringLiteral("コー"))) {
            out += QStringLiteral("グチ");
            continue;
        }
        // 大 before a place word of native reading is オオ (大手前 オオテマエ, 大街道 オオカイドウ),
        // not the prefix ダイ.
        if (w.surface == QStringLiteral("大") && w.pos == QStringLiteral("接頭詞") && after && isNativePlaceWord(after->surface)) {
            out += QStringLiteral("オオ");
            continue;
        }
        // 道 after a temple or a shrine is the way to it (金閣寺道 キンカクジミチ).
        if (w.surface == QStringLiteral("道") && before && !before->surface.isEmpty()
            && QStringLiteral("寺宮社院").contains(before->surface.back())) {
            out += QStringLiteral("ミチ");
            continue;
        }
        // 前 after a name is the stop in front of it (県庁前経由), not the prefix ゼン.
        if (w.surface == QStringLiteral("前") && w.pos == QStringLiteral("接頭詞") && before
            && before->pos == QStringLiteral("名詞")) {
            out += QStringLiteral("マエ");
            continue;
        }
        if (const QString r = withHabit(w, habits, style); !r.isEmpty()) {
            out += r;
            continue;
        }
        if (spelled) {
            out += w.spelling.isEmpty() ? w.pron : w.spelling;
            continue;
        }
        // を, in the particle and inside words (やむを得ず), is written ヲ in the pronunciation
        // field, and sounds オ.
        QString pron = w.pron;
        pron.replace(QChar(0x30F2), QChar(0x30AA));
        out += pron;
    }
    return out;
}

QString latinWord(const QString &latin)
{
    // IC cards, services and the English of signs, as Japanese speakers say them.
    static const QHash<QString, QString> words{
        {QStringLiteral("suica"), QStringLiteral("スイカ")},       {QStringLiteral("pasmo"), QStringLiteral("パスモ")},
        {QStringLiteral("icoca"), QStringLiteral("イコカ")},       {QStringLiteral("manaca"), QStringLiteral("マナカ")},
        {QStringLiteral("toica"), QStringLiteral("トイカ")},       {QStringLiteral("sugoca"), QStringLiteral("スゴカ")},
        {QStringLiteral("nimoca"), QStringLiteral("ニモカ")},      {QStringLiteral("kitaca"), QStringLiteral("キタカ")},
        {QStringLiteral("pitapa"), QStringLiteral("ピタパ")},      {QStringLiteral("hayakaken"), QStringLiteral("ハヤカケン")},
        {QStringLiteral("pasca"), QStringLiteral("パスカ")},       {QStringLiteral("wifi"), QStringLiteral("ワイファイ")},
        {QStringLiteral("wi-fi"), QStringLiteral("ワイファイ")},   {QStringLiteral("free"), QStringLiteral("フリー")},
        {QStringLiteral("bus"), QStringLiteral("バス")},           {QStringLiteral("stop"), QStringLiteral("ストップ")},
        {QStringLiteral("new"), QStringLiteral("ニュー")},         {QStringLiteral("city"), QStringLiteral("シティ")},
        {QStringLiteral("park"), QStringLiteral("パーク")},        {QStringLiteral("hotel"), QStringLiteral("ホテル")},
        {QStringLiteral("station"), QStringLiteral("ステーション")}, {QStringLiteral("center"), QStringLiteral("センター")},
        {QStringLiteral("aeon"), QStringLiteral("イオン")},        {QStringLiteral("mall"), QStringLiteral("モール")},
        {QStringLiteral("town"), QStringLiteral("タウン")},        {QStringLiteral("plaza"), QStringLiteral("プラザ")},
        {QStringLiteral("hall"), QStringLiteral("ホール")},        {QStringLiteral("tower"), QStringLiteral("タワー")},
        {QStringLiteral("terminal"), QStringLiteral("ターミナル")}, {QStringLiteral("airport"), QStringLiteral("エアポート")},
        {QStringLiteral("liner"), QStringLiteral("ライナー")},     {QStringLiteral("express"), QStringLiteral("エクスプレス")},
        {QStringLiteral("loop"), QStringLiteral("ループ")},        {QStringLiteral("one-man"), QStringLiteral("ワンマン")},
        {QStringLiteral("oneman"), QStringLiteral("ワンマン")}};
    return words.value(latin.toLower());
}

QString letters(const QString &latin)
{
    static const char *const names[26] = {"エー", "ビー", "シー", "ディー", "イー", "エフ", "ジー", "エイチ", "アイ",
                                          "ジェイ", "ケー", "エル", "エム", "エヌ", "オー", "ピー", "キュー", "アール",
                                          "エス", "ティー", "ユー", "ブイ", "ダブリュー", "エックス", "ワイ", "ゼット"};
    QString out;
    for (QChar c : latin) {
        const QChar u = c.toUpper();
        if (u >= QLatin1Char('A') && u <= QLatin1Char('Z')) out += QString::fromUtf8(names[u.unicode() - 'A']);
    }
    return out;
}

} // namespace reading

NameHabits learnNameHabits(const ReadingDictionary &known)
{
    NameHabits habits;
    QHash<QString, QHash<QString, int>> votes;
    QHash<QString, QString> set; // from rule lines
    for (const auto &[name, kana] : known) {
        if (name.startsWith(QLatin1Char('*'))) {
            set.insert(name.mid(1), reading::habitKey(kana));
            continue;
        }
        QString k = reading::habitKey(kana);
        // 丁目's チョウ is no 町.
        if (name.contains(QStringLiteral("丁目"))) k.replace(QStringLiteral("チョウメ"), QString());
        QString rest = name;
        for (const auto &[word, ways] : reading::habitWords()) {
            // One of the word in the name, and just one of its ways in the reading.
            if (rest.count(word) != 1) continue;
            rest.replace(word, QStringLiteral("\u3000")); // 新田's 田 is not counted again
            QString hit;
            int hits = 0;
            for (const QString &way : ways)
                if (k.contains(way)) {
                    hit = way;
                    ++hits;
                }
            if (hits == 1) ++votes[word][hit];
        }
    }
    for (auto v = votes.cbegin(); v != votes.cend(); ++v) {
        QString best;
        int top = 0, others = 0;
        for (auto c = v->cbegin(); c != v->cend(); ++c) {
            if (c.value() > top) {
                others += top;
                top = c.value();
                best = c.key();
            } else {
                others += c.value();
            }
        }
        if (top >= 2 && top >= 2 * others) habits.readings.insert(v.key(), best);
    }
    for (auto r = set.cbegin(); r != set.cend(); ++r)
        for (const auto &[word, ways] : reading::habitWords())
            if (word == r.key() && ways.contains(r.value())) habits.readings.insert(word, r.value());
    return habits;
}

ReadingDictionary rubyPairs(const QString &text)
{
    ReadingDictionary out;
    const QString t = text.left(kMaxText);
    qsizetype from = 0;
    while (true) {
        const qsizetype open = t.indexOf(kRubyOpen, from);
        if (open < 0) break;
        const qsizetype close = t.indexOf(kRubyClose, open + 1);
        if (close < 0) break;
        const QString before = t.left(open);
        const qsizetype bar = std::max(before.lastIndexOf(kRubyBar), before.lastIndexOf(QLatin1Char('|')));
        qsizetype start = bar >= from ? bar + 1 : open;
        if (bar < from)
            while (start > from && isKanji(t[start - 1])) --start;
        const QString base = t.mid(start, open - start);
        const QString ruby = t.mid(open + 1, close - open - 1);
        if (!base.isEmpty() && !ruby.isEmpty()) out.append({base, ruby});
        from = close + 1;
    }
    return out;
}

DictionaryIndex::DictionaryIndex(const ReadingDictionary &dictionary)
{
    for (const auto &e : dictionary) {
        const QString w = e.first.normalized(QString::NormalizationForm_KC);
        // "*町,ちょう" is a rule for the names, not a word of the text.
        if (w.isEmpty() || w.startsWith(QLatin1Char('*')) || w.contains(kRubyOpen) || w.contains(kRubyClose)
            || e.second.contains(kRubyClose))
            continue;
        m_words[w[0]].append({w, e.second});
        ++m_size;
    }
    // Longest first; of words alike, the first in the file.
    for (auto &list : m_words)
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

const QList<QPair<QString, QString>> *DictionaryIndex::startingWith(QChar c) const
{
    const auto it = m_words.constFind(c);
    return it == m_words.cend() ? nullptr : &*it;
}

QString applyDictionary(const QString &text, const DictionaryIndex &dictionary)
{
    if (dictionary.isEmpty()) return text;
    const QString t = text.left(kMaxText).normalized(QString::NormalizationForm_KC);
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        if (t[i] == kRubyOpen) { // ruby of the text's own stays as it is
            const qsizetype close = t.indexOf(kRubyClose, i);
            const qsizetype end = close < 0 ? t.size() : close + 1;
            out += t.mid(i, end - i);
            i = end;
            continue;
        }
        bool matched = false;
        if (const auto *words = dictionary.startingWith(t[i])) {
            const QStringView rest = QStringView(t).mid(i);
            for (const auto &w : *words) {
                if (!rest.startsWith(w.first)) continue;
                // A word that already carries ruby in the text keeps the text's.
                if (rest.mid(w.first.size()).startsWith(kRubyOpen)) continue;
                out += kRubyBar + w.first + kRubyOpen + w.second + kRubyClose;
                i += w.first.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += t[i++];
    }
    return out;
}

QString applyDictionary(const QString &text, const ReadingDictionary &dictionary)
{
    if (dictionary.isEmpty()) return text;
    // A dictionary of rule lines only still folds the text, as one of words does.
    const DictionaryIndex index(dictionary);
    return index.isEmpty() ? text.left(kMaxText).normalized(QString::NormalizationForm_KC) : applyDictionary(text, index);
}

namespace reading {

QString readText(const QString &input, const Pronounce &pronounce, Style style)
{
    // The voice says a long o long (チョーメ, ゴー); the eye reads it as spelled.
    const auto voiced = [style](const QString &kana) {
        return style == Style::Spoken ? reading::lengthened(kana) : kana;
    };
    const QString text = input.left(kMaxText).normalized(QString::NormalizationForm_KC);
    QString out;
    QString chunk; // text for MeCab
    auto flush = [&] {
        if (!chunk.isEmpty()) out += pronounce(chunk);
        chunk.clear();
    };
    auto say = [&](const QString &reading) {
        flush();
        out += reading;
    };
    for (const Piece &piece : splitRuby(text)) {
        if (piece.read) {
            say(voiced(piece.text));
            continue;
        }
        const QString &t = piece.text;
        qsizetype i = 0;
        bool afterNumber = false;
        while (i < t.size()) {
            const QChar c = t[i];
            if (const auto kanji = kanjiNumberAt(t, i)) {
                // The streets of Kyoto: 四条 シジョウ (4条 elsewhere is ヨジョウ).
                const bool shi = kanji->value == 4 && kanji->end == i + 1 && kanji->counter.startsWith(QStringLiteral("条"));
                say(voiced(shi ? QStringLiteral("シ") + reading::counted(1, kanji->counter).mid(2)
                                            : reading::counted(kanji->value, kanji->counter)));
                i = kanji->end + kanji->counter.size();
                i += sayBoundSuffix(t, i, kanji->counter, say);
                afterNumber = true;
                continue;
            }
            if (isDigit(c)) {
                // Digits with thousands commas (1,200) and a decimal part.
                qsizetype j = i;
                QString digits;
                while (j < t.size()) {
                    if (isDigit(t[j])) digits += t[j++];
                    else if (t[j] == QLatin1Char(',') && !digits.isEmpty() && isDigit(at(t, j + 1)) && isDigit(at(t, j + 2))
                             && isDigit(at(t, j + 3)) && !isDigit(at(t, j + 4)))
                        ++j;
                    else break;
                }
                // 1億2000万: the units of ten thousand belong to the number.
                qint64 unitsValue = -1;
                if (digits.size() <= 4) {
                    qint64 total = 0;
                    qint64 part = digits.toLongLong();
                    qsizetype k = j;
                    bool any = false;
                    while (k < t.size()) {
                        const QChar u = t[k];
                        const qint64 unit = u == QChar(0x5146) ? 1000000000000LL : u == QChar(0x5104) ? 100000000LL
                                          : u == QChar(0x4E07) ? 10000LL : 0;
                        if (!unit || part <= 0) break;
                        total += part * unit;
                        any = true;
                        ++k;
                        QString more;
                        while (k < t.size() && isDigit(t[k]) && more.size() < 4) more += t[k++];
                        part = more.isEmpty() ? 0 : more.toLongLong();
                        if (more.isEmpty()) break;
                    }
                    if (any) {
                        unitsValue = total + part;
                        j = k;
                    }
                }
                if (unitsValue >= 0) digits = QString::number(unitsValue);
                QString fraction;
                if (j + 1 < t.size() && t[j] == QLatin1Char('.') && isDigit(t[j + 1])) {
                    ++j;
                    while (j < t.size() && isDigit(t[j])) fraction += t[j++];
                }
                // 14:30 is a time of day.
                if (fraction.isEmpty() && digits.size() <= 2 && at(t, j) == QLatin1Char(':')
                    && isDigit(at(t, j + 1)) && isDigit(at(t, j + 2)) && !isDigit(at(t, j + 3))) {
                    const qint64 h = digits.toLongLong();
                    const qint64 m = t.mid(j + 1, 2).toLongLong();
                    say(reading::counted(h, QStringLiteral("時")) + (m ? reading::counted(m, QStringLiteral("分")) : QString()));
                    i = j + 3;
                    afterNumber = true;
                    continue;
                }
                QString counter;
                for (const QString &w : reading::counters())
                    if (t.mid(j, w.size()) == w && !(isLatin(w[0]) && isLatin(at(t, j + w.size())))) {
                        counter = w;
                        break;
                    }
                // Zero-padded minutes and hours are times (14時05分 ジュウヨジゴフン); other
                // leading zeros are read digit by digit (0120 ゼロイチニゼロ).
                static const QStringList clock{QStringLiteral("時"), QStringLiteral("分"), QStringLiteral("秒")};
                if (digits.size() > 1 && digits.size() <= 3 && digits[0] == QLatin1Char('0') && fraction.isEmpty()
                    && clock.contains(counter))
                    digits = QString::number(digits.toLongLong());
                const bool plainNumber = digits.size() <= 16 && !(digits.size() > 1 && digits[0] == QLatin1Char('0'));
                const qint64 value = plainNumber ? digits.toLongLong() : -1;
                QString r;
                if (plainNumber && fraction.isEmpty() && !counter.isEmpty()) {
                    r = dayInContext(value, counter, t.left(i), t.mid(j + counter.size()));
                    if (r.isEmpty()) r = reading::counted(value, counter);
                    if (r.isEmpty()) counter.clear(); // no count of this kind: the number alone
                }
                if (!r.isEmpty()) {
                } else if (!plainNumber) {
                    for (QChar d : digits) r += digitText(d.digitValue());
                    if (!counter.isEmpty()) r += QString::fromUtf8(counterOf(counter)->reading);
                } else if (!fraction.isEmpty()) {
                    r = reading::number(value) + QStringLiteral("テン");
                    for (QChar d : fraction) r += digitText(d.digitValue());
                    if (!counter.isEmpty()) r += QString::fromUtf8(counterOf(counter)->reading);
                } else {
                    r = reading::number(value);
                }
                say(voiced(r));
                i = j + counter.size();
                i += sayBoundSuffix(t, i, counter, say);
                // A discount after an amount voices its first sound: 10円引き ジュウエンビキ,
                // 2割引 ニワリビキ, 5%引き (not 引き換え, 引き落とし).
                static const QStringList amounts{QStringLiteral("円"), QStringLiteral("割"), QStringLiteral("%")};
                if (amounts.contains(counter) && at(t, i) == QChar(0x5F15) /*引*/) {
                    const qsizetype k = at(t, i + 1) == QChar(0x304D) /*き*/ ? i + 2 : i + 1;
                    if (!QStringLiteral("換替落出継上下続返受取込渡").contains(at(t, k))) {
                        say(QStringLiteral("ビキ"));
                        i = k;
                    }
                }
                afterNumber = true;
                continue;
            }
            if (isLatin(c)) {
                qsizetype j = i;
                while (j < t.size() && isLatin(t[j])) ++j;
                // Names said as words (Suica スイカ, Wi-Fi ワイファイ); other letters one by one.
                qsizetype h = j;
                while (h + 1 < t.size() && t[h] == QLatin1Char('-') && isLatin(t[h + 1])) {
                    ++h;
                    while (h < t.size() && isLatin(t[h])) ++h;
                }
                if (const QString word = reading::latinWord(t.mid(i, h - i)); !word.isEmpty()) {
                    say(word);
                    i = h;
                    afterNumber = false;
                    continue;
                }
                if (const QString word = reading::latinWord(t.mid(i, j - i)); !word.isEmpty()) {
                    say(word);
                    i = j;
                    afterNumber = false;
                    continue;
                }
                say(reading::letters(t.mid(i, j - i)));
                i = j;
                afterNumber = false;
                continue;
            }
            const ushort u = c.unicode();
            if (u == 0x301C || c == QLatin1Char('~') || u == 0x2053) { // 〜 ~: from ... to
                say(QStringLiteral("カラ"));
            } else if (c == QLatin1Char('-') || u == 0x2212 || u == 0x2010) {
                // 2-3 in an address is ニノサン; elsewhere a pause.
                say(afterNumber && isDigit(at(t, i + 1)) ? QStringLiteral("ノ") : kPause);
            } else if (u == 0x30FB || c == QLatin1Char('/') || c == QLatin1Char(',') || u == 0x3001 || c == QLatin1Char(':')
                       || c == QLatin1Char(';') || u == 0x2026 || c == QLatin1Char('(') || c == QLatin1Char(')')
                       || u == 0x300C || u == 0x300D || u == 0x300E || u == 0x300F || u == 0x3010 || u == 0x3011
                       || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('"')) {
                say(kPause); // ・ and brackets: a short pause between names
            } else if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || u == 0x3002) {
                say(kStop);
            } else if (c == QLatin1Char('&')) {
                say(QStringLiteral("アンド"));
            } else if (c == QLatin1Char('+')) {
                say(QStringLiteral("プラス"));
            } else if (c == QLatin1Char('%')) {
                say(QStringLiteral("パーセント"));
            } else if (c == QLatin1Char('@')) {
                say(QStringLiteral("アット"));
            } else if (c.isSpace()) {
                flush();
            } else if (isKanji(c) || isKana(c) || c.isLetterOrNumber()) {
                chunk += c;
                if (c.isHighSurrogate() && i + 1 < t.size()) chunk += t[++i];
            } else {
                flush(); // other symbols are not spoken
            }
            afterNumber = false;
            ++i;
        }
        flush();
    }
    // Pauses: never two in a row, none at the start. The voice is given katakana only: a sound
    // mark left alone after normalising (ｶﾟ), an iteration mark or whatever MeCab's field holds
    // beyond katakana is dropped.
    QString tidy;
    for (QChar c : out) {
        const bool pause = c == kPause[0] || c == kStop[0];
        if (!pause && !isKatakana(c)) continue;
        if (pause && (tidy.isEmpty() || tidy.endsWith(kPause) || tidy.endsWith(kStop))) {
            if (c == kStop[0] && tidy.endsWith(kPause)) tidy[tidy.size() - 1] = c;
            continue;
        }
        tidy += c;
    }
    if (tidy.endsWith(kPause)) tidy.chop(1);
    return tidy;
}

} // namespace reading

} // namespace kz::sound
