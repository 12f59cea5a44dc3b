#include "platform/cp932.h"

#include <iconv.h>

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
