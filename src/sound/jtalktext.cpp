#include "sound/jtalktext.h"

#include "sound/libraries.h"
#include "sound/mecabreader.h"
#include "sound/readingrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

namespace kz::sound {
namespace {

bool isKatakana(QChar c) { return c.unicode() >= 0x30A1 && c.unicode() <= 0x30FC; }

// The vowel a katakana ends on (ア イ ウ エ オ), or none for ン, ッ and what is not katakana.
QChar vowelOf(QChar c)
{
    static const QString rows[5] = {
        QStringLiteral("アカサタナハマヤラワガザダバパァャヮヵ"),
        QStringLiteral("イキシチニヒミリギジヂビピィヰ"),
        QStringLiteral("ウクスツヌフムユルグズヅブプゥュヴ"),
        QStringLiteral("エケセテネヘメレゲゼデベペェヱヶ"),
        QStringLiteral("オコソトノホモヨロヲゴゾドボポォョ"),
    };
    static const QString vowels = QStringLiteral("アイウエオ");
    for (int r = 0; r < 5; ++r)
        if (rows[r].contains(c)) return vowels[r];
    return QChar();
}

bool isPause(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isPunct() || c.isSpace() || c.isSymbol(); });
}

bool isDigits(const QString &s)
{
    return !s.isEmpty() && s.size() <= 16 && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// What a word is matched with in our reading: its dictionary reading as a sound key; for a number,
// which the dictionary leaves to Open JTalk, the plain number (kept where we say just that); for a
// pause, the pause itself.
QString wordKey(const JTalkWord &w)
{
    QString k;
    for (QChar c : w.reading)
        if (isKatakana(c)) k += c;
    if (!k.isEmpty()) return alignKey(k);
    if (isDigits(w.surface)) {
        bool ok = false;
        const qint64 n = w.surface.toLongLong(&ok); // full-width digits too
        if (ok) return alignKey(reading::number(n));
    }
    if (w.surface == QStringLiteral("、") || w.surface == QStringLiteral("。")) return w.surface;
    return QString();
}

} // namespace

QString alignKey(const QString &katakana)
{
    QString out = katakana;
    QChar prev; // the vowel of the character before
    for (qsizetype i = 0; i < out.size(); ++i) {
        QChar c = out[i];
        if (c == QChar(0x30F2)) c = QChar(0x30AA);      // ヲ → オ
        else if (c == QChar(0x30C5)) c = QChar(0x30BA); // ヅ → ズ
        else if (c == QChar(0x30C2)) c = QChar(0x30B8); // ヂ → ジ
        else if (c == QChar(0x30FC) && !prev.isNull()) c = prev;
        else if (c == QChar(0x30A6) && prev == QChar(0x30AA)) c = prev; // オウ → オオ
        else if (c == QChar(0x30A4) && prev == QChar(0x30A8)) c = prev; // エイ → エエ
        out[i] = c;
        // A small ャュョ gives the syllable its own vowel; ン and ッ end a long vowel.
        prev = vowelOf(c);
    }
    return out;
}

QString mixedText(const std::vector<JTalkWord> &words, const QString &ourReading)
{
    if (ourReading.isEmpty() || words.empty()) {
        QString s;
        for (const JTalkWord &w : words) s += w.surface;
        return ourReading.isEmpty() ? s : ourReading;
    }
    const QString r = alignKey(ourReading);
    const qsizetype n = qsizetype(words.size()), m = r.size();
    std::vector<QString> keys;
    keys.reserve(words.size());
    for (const JTalkWord &w : words) keys.push_back(wordKey(w));

    // best[i][j]: the most characters of our reading that words i.. can keep from position j on;
    // each step keeps a word that matches there, leaves a word out, or takes one of our characters.
    const qsizetype width = m + 1;
    std::vector<int> best(std::size_t((n + 1) * width), std::numeric_limits<int>::min() / 2);
    auto at = [&](qsizetype i, qsizetype j) -> int & { return best[std::size_t(i * width + j)]; };
    at(n, m) = 0;
    for (qsizetype i = n; i >= 0; --i)
        for (qsizetype j = m; j >= 0; --j) {
            if (i == n && j == m) continue;
            int v = std::numeric_limits<int>::min() / 2;
            if (i < n) {
                const QString &k = keys[std::size_t(i)];
                if (!k.isEmpty() && j + k.size() <= m && QStringView(r).mid(j, k.size()) == k)
                    v = std::max(v, int(k.size()) + at(i + 1, j + k.size()));
                v = std::max(v, at(i + 1, j));
            }
            if (j < m) v = std::max(v, at(i, j + 1));
            at(i, j) = v;
        }

    QString out;
    // A stretch of words left out and our characters taken: our reading of it, with the pauses of
    // the words left out before or after it as they stood.
    QString before, kana, after;
    bool wordSeen = false;
    auto flush = [&] {
        out += before + kana + after;
        before.clear();
        kana.clear();
        after.clear();
        wordSeen = false;
    };
    // A prefix kept before a word that is ours goes with it (お降り as オオリ, not おオリ): Open JTalk
    // reads a prefix glued to katakana as a word of its own.
    QString heldSurface, heldKana;
    bool held = false;
    auto release = [&] {
        if (held) out += heldSurface;
        held = false;
    };
    auto absorb = [&] {
        if (!held) return;
        kana += heldKana;
        wordSeen = true;
        held = false;
    };
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        const int here = at(i, j);
        if (i < n) {
            const QString &k = keys[std::size_t(i)];
            if (!k.isEmpty() && j + k.size() <= m && QStringView(r).mid(j, k.size()) == k
                && int(k.size()) + at(i + 1, j + k.size()) == here) {
                flush();
                release();
                const JTalkWord &w = words[std::size_t(i)];
                if (w.prefix) {
                    held = true;
                    heldSurface = w.surface;
                    heldKana = ourReading.mid(j, k.size());
                } else {
                    out += w.surface;
                }
                j += k.size();
                ++i;
                continue;
            }
            if (at(i + 1, j) == here) {
                absorb();
                const QString &s = words[std::size_t(i)].surface;
                if (isPause(s)) (wordSeen || !kana.isEmpty() ? after : before) += s;
                else wordSeen = true;
                ++i;
                continue;
            }
        }
        // Our reading's own punctuation is a pause the words already gave, or one of its own.
        absorb();
        kana += ourReading[j];
        ++j;
    }
    flush();
    release();
    return out;
}

struct JTalkWords::Impl {
    std::unique_ptr<QTemporaryDir> dir; // only when the folder of links is made here
    mecab_t *mecab = nullptr;
    ~Impl()
    {
        if (mecab) lib::mecab().mecab_destroy(mecab);
    }
};

std::unique_ptr<JTalkWords> JTalkWords::create(const QString &dictionary)
{
    if (dictionary.isEmpty() || !lib::mecab().ok) return nullptr;
    std::unique_ptr<JTalkWords> w(new JTalkWords);
    w->d = std::make_unique<Impl>();
    // The reader's own folder of links to the same dictionary, with its dicrc, where the program
    // has one: nothing to write (a full temporary folder or a file-size limit cannot stop it).
    const QString ready = MecabReader::naistDictionary();
    const QString sys = QFileInfo(dictionary + QStringLiteral("/sys.dic")).canonicalFilePath();
    if (!ready.isEmpty() && !sys.isEmpty() && QFileInfo(ready + QStringLiteral("/sys.dic")).canonicalFilePath() == sys) {
        const QByteArray args = "-r /dev/null -d " + QFile::encodeName(ready);
        w->d->mecab = lib::mecab().mecab_new2(args.constData());
        if (w->d->mecab) return w;
    }
    w->d->dir = std::make_unique<QTemporaryDir>();
    if (!w->d->dir->isValid()) return nullptr;
    // Open JTalk's dictionary has no dicrc, which MeCab wants: a private folder of links to its
    // files gives it one.
    const QDir dir(w->d->dir->path());
    for (const char *name : {"char.bin", "matrix.bin", "sys.dic", "unk.dic", "left-id.def", "right-id.def", "pos-id.def", "rewrite.def"}) {
        const QString from = dictionary + QLatin1Char('/') + QLatin1String(name);
        if (QFile::exists(from) && !QFile::link(from, dir.filePath(QLatin1String(name)))) return nullptr;
    }
    QFile rc(dir.filePath(QStringLiteral("dicrc")));
    if (!rc.open(QIODevice::WriteOnly) || rc.write("cost-factor = 800\nbos-feature = BOS/EOS,*,*,*,*,*,*,*,*\n") < 0) return nullptr;
    rc.close();
    const QByteArray args = "-r /dev/null -d " + QFile::encodeName(dir.path());
    w->d->mecab = lib::mecab().mecab_new2(args.constData());
    if (!w->d->mecab) return nullptr;
    return w;
}

JTalkWords::~JTalkWords() = default;

std::vector<JTalkWord> JTalkWords::words(const QString &text)
{
    std::lock_guard lock(m_mutex);
    std::vector<JTalkWord> out;
    const QByteArray u8 = text.toUtf8();
    const char *base = u8.constData();
    const char *end = base; // where the last word ended: the spaces MeCab skips are kept
    for (const mecab_node_t *n = lib::mecab().mecab_sparse_tonode2(d->mecab, u8.constData(), size_t(u8.size())); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE) continue;
        const char *start = n->surface;
        if (start > end) out.push_back({QString::fromUtf8(end, int(start - end)), QString()});
        const QStringList f = QString::fromUtf8(n->feature).split(QLatin1Char(','));
        // NAIST-jdic for Open JTalk: the pronunciation is the ninth field.
        const bool known = n->stat != MECAB_UNK_NODE && f.size() >= 9 && f[8] != QStringLiteral("*");
        out.push_back({QString::fromUtf8(start, int(n->length)), known ? f[8] : QString(), f.value(0) == QStringLiteral("接頭詞")});
        end = start + n->length;
    }
    if (end < base + u8.size()) out.push_back({QString::fromUtf8(end, int(base + u8.size() - end)), QString()});
    return out;
}

} // namespace kz::sound
