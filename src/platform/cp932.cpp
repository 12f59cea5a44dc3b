#include "platform/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace kz::cp932 {
namespace {

// One converter per direction, opened once. iconv descriptors are not thread safe, hence the lock;
// the program uses them from the interface thread only, the lock just keeps tools and tests honest.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter() { if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd); }
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

Converter &toCp932() { static Converter c("CP932", "UTF-8"); return c; }
Converter &fromCp932() { static Converter c("UTF-8", "CP932"); return c; }

// Converts one whole input; returns false (and the output so far) when the input stops converting.
bool convert(Converter &c, const QByteArray &in, QByteArray &out, qsizetype *consumed)
{
    std::lock_guard<std::mutex> guard(c.lock);
    out.clear();
    if (consumed) *consumed = 0;
    if (!c.valid()) return false;
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    QByteArray buf(static_cast<qsizetype>(in.size()) * 4 + 16, '\0');
    char *dst = buf.data();
    size_t dstLeft = static_cast<size_t>(buf.size());
    bool ok = true;
    while (srcLeft > 0) {
        size_t r = iconv(c.cd, &src, &srcLeft, &dst, &dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                qsizetype used = dst - buf.data();
                buf.resize(buf.size() * 2);
                dst = buf.data() + used;
                dstLeft = static_cast<size_t>(buf.size() - used);
                continue;
            }
            ok = false; // EILSEQ or EINVAL: stop at the bad sequence
            break;
        }
    }
    if (ok) iconv(c.cd, nullptr, nullptr, &dst, &dstLeft);
    out = QByteArray(buf.constData(), dst - buf.data());
    if (consumed) *consumed = in.size() - static_cast<qsizetype>(srcLeft);
    return ok;
}

} // namespace

QByteArray encode(const QString &text, bool *ok)
{
    bool allOk = true;
    QByteArray result;
    QByteArray part;
    // Fast path: whole text at once; on failure go character by character to substitute '?'.
    if (convert(toCp932(), text.toUtf8(), part, nullptr)) {
        if (ok) *ok = true;
        return part;
    }
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray one;
        if (convert(toCp932(), text.mid(i, len).toUtf8(), one, nullptr) && !one.isEmpty()) {
            result += one;
        } else {
            result += '?';
            allOk = false;
        }
        i += len;
    }
    if (ok) *ok = allOk;
    return result;
}

bool canEncode(const QString &text)
{
    bool ok = false;
    encode(text, &ok);
    return ok;
}

QString decode(const QByteArray &bytes, qsizetype *validBytes)
{
    QByteArray out;
    qsizetype consumed = 0;
    convert(fromCp932(), bytes, out, &consumed);
    if (validBytes) *validBytes = consumed;
    return QString::fromUtf8(out);
}

qsizetype byteLength(const QString &text)
{
    return encode(text).size();
}

} // namespace kz::cp932

namespace kz::cp932 {
namespace {

// Variants that NFKC leaves alone; the right side is what Japanese signs use in their place.
struct Variant {
    char32_t from;
    char32_t to;
};
constexpr Variant kVariants[] = {
    {0x20BB7, 0x5409}, // 𠮷 → 吉
    {0x9DD7, 0x9D0E},  // 鷗 → 鴎
    {0x525D, 0x5265},  // 剝 → 剥
    {0x9830, 0x982C},  // 頰 → 頬
    {0x5861, 0x586B},  // 塡 → 填
    {0x20B9F, 0x53F1}, // 𠮟 → 叱
    {0x5C5B, 0x5C4F},  // 屛 → 屏
    {0x6F51, 0x6E8C},  // 潑 → 溌
    {0x8523, 0x848B},  // 蔣 → 蒋
    {0x7E6B, 0x7E4B},  // 繫 → 繋
    {0x9A52, 0x9A28},  // 驒 → 騨
    {0x3094, 0x30F4},  // ゔ → ヴ
    {0x3095, 0x30F5},  // ゕ → ヵ
    {0x3096, 0x30F6},  // ゖ → ヶ
    {0x2011, 0x2010},  // non-breaking hyphen → ‐
    {0x2012, 0x2010},  // figure dash → ‐
    {0x2013, 0x2010},  // en dash → ‐
    {0x00A0, 0x0020},  // no-break space → space
};

QString fromUcs4(char32_t c) { return QString::fromUcs4(&c, 1); }

bool holds(const QString &s) { return !s.isEmpty() && canEncode(s); }

QString replacementFor(const QString &ch, char32_t cp)
{
    for (const Variant &v : kVariants)
        if (v.from == cp) return fromUcs4(v.to);
    const QString compat = ch.normalized(QString::NormalizationForm_KC);
    if (compat != ch && holds(compat)) return compat;
    QString bare;
    for (QChar c : ch.normalized(QString::NormalizationForm_D))
        if (!c.isMark()) bare += c;
    if (bare != ch && holds(bare)) return bare;
    return QStringLiteral("〓");
}

} // namespace

QString nearest(const QString &text, QList<Substitution> *changes)
{
    // Composing first: a kana with a separate voicing mark is the same character to a reader.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (canEncode(composed)) return composed;
    QString out;
    for (qsizetype i = 0; i < composed.size();) {
        const bool pair = composed.at(i).isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate();
        const qsizetype len = pair ? 2 : 1;
        const QString ch = composed.mid(i, len);
        i += len;
        if (canEncode(ch)) {
            out += ch;
            continue;
        }
        const char32_t cp = pair ? QChar::surrogateToUcs4(ch.at(0), ch.at(1)) : ch.at(0).unicode();
        const QString to = replacementFor(ch, cp);
        out += to;
        if (changes) {
            const bool listed = std::any_of(changes->cbegin(), changes->cend(), [&](const Substitution &s) { return s.from == ch; });
            if (!listed) changes->append({ch, to});
        }
    }
    return out;
}

bool looksLikeHalfWidthKana(const QByteArray &bytes)
{
    bool any = false;
    for (char ch : bytes) {
        const auto b = quint8(ch);
        if (b >= 0xE0) return false; // the lead byte of a three- or four-byte character
        any = any || b >= 0x80;
    }
    if (!any) return false;
    qsizetype valid = 0;
    decode(bytes, &valid);
    return valid == bytes.size();
}

} // namespace kz::cp932
