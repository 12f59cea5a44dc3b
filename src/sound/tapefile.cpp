#include "sound/tapefile.h"

#include "platform/cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kz::sound {

QString findTapeFile(const QString &folder, const QString &route)
{
    return findFileNoCase(folder, route + QStringLiteral("tp.csv"));
}

QString findFileNoCase(const QString &folder, const QString &name)
{
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile()) return exact;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return folder + e;
    return QString();
}

namespace {

// Well-formed UTF-8 is exactly what survives a round trip through Qt's decoder.
bool isUtf8(const QByteArray &b) { return QString::fromUtf8(b).toUtf8() == b; }

// Lines ended by CR LF, LF or a lone CR. Neither byte occurs inside a character of either
// encoding, so the bytes are split before they are decoded.
QList<QByteArray> splitLines(const QByteArray &body)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != '\r' && body[i] != '\n') continue;
        lines << body.mid(start, i - start);
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines << body.mid(start);
    return lines;
}

// Where a UTF-8 character cut short by the end of the file begins (a copy or a download broken
// off), or -1 when the file does not end inside a character.
qsizetype cutCharacter(const QByteArray &b)
{
    for (qsizetype back = 1; back <= 3 && back <= b.size(); ++back) {
        const auto c = quint8(b[b.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        return length > back ? b.size() - back : -1;
    }
    return -1;
}

} // namespace

std::vector<std::optional<QString>> tapeLines(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    const bool hasBom = bytes.startsWith(bom);
    QByteArray body = hasBom ? bytes.mid(bom.size()) : bytes;
    bool utf8 = hasBom || (isUtf8(body) && !cp932::looksLikeHalfWidthKana(body));
    // UTF-8 but for a character cut at the end: the lines before it are UTF-8, the cut one is
    // not read.
    bool cutAtEnd = false;
    if (!utf8) {
        const qsizetype cut = cutCharacter(body);
        if (cut > 0 && isUtf8(body.left(cut)) && !cp932::looksLikeHalfWidthKana(body.left(cut))) {
            utf8 = true;
            cutAtEnd = true;
        }
    }

    QList<QByteArray> raw = splitLines(body);
    while (!raw.isEmpty() && raw.last().trimmed().isEmpty()) raw.removeLast();
    std::vector<std::optional<QString>> lines;
    lines.reserve(std::size_t(raw.size()));
    for (const QByteArray &r : raw) {
        if (cutAtEnd && &r == &raw.last()) {
            lines.push_back(std::nullopt);
        } else if (utf8) {
            lines.push_back(isUtf8(r) ? std::optional<QString>(QString::fromUtf8(r)) : std::nullopt);
        } else {
            qsizetype valid = 0;
            QString t = cp932::decode(r, &valid);
            lines.push_back(valid == r.size() ? std::optional<QString>(t) : std::nullopt);
        }
    }
    return lines;
}

namespace {

std::optional<qint16> flagOf(const QString &field)
{
    const QString t = field.trimmed();
    if (t.isEmpty()) return qint16(0);
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok || v < -32768 || v > 32767) return std::nullopt;
    return qint16(v);
}

} // namespace

std::optional<TapeRecord> parseTapeLine(const QString &line)
{
    TapeRecord rec;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t'))) ++i;
    if (i < n && line[i] == QLatin1Char('"')) {
        ++i;
        bool closed = false;
        while (i < n) {
            if (line[i] == QLatin1Char('"')) {
                if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                    rec.Text += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                closed = true;
                ++i;
                break;
            }
            rec.Text += line[i++];
        }
        if (!closed) return std::nullopt;
        // Anything between the closing quote and the comma is not part of the text.
        while (i < n && line[i] != QLatin1Char(',')) ++i;
    } else {
        const qsizetype comma = line.indexOf(QLatin1Char(','), i);
        rec.Text = line.mid(i, comma < 0 ? -1 : comma - i).trimmed();
        i = comma < 0 ? n : comma;
    }
    if (i >= n) return rec;
    const QStringList rest = line.mid(i + 1).split(QLatin1Char(','));
    const auto data = flagOf(rest.value(0));
    const auto snd = flagOf(rest.value(1));
    if (!data || !snd) return std::nullopt;
    rec.DataFlag = *data;
    rec.SndFlag = *snd;
    return rec;
}

QList<QPair<QString, QString>> parseReadingDictionary(const QByteArray &bytes)
{
    QList<QPair<QString, QString>> out;
    for (const auto &l : tapeLines(bytes)) {
        if (!l) continue;
        const QString line = l->trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char(','));
        if (f.size() < 2) continue;
        const QString word = f[0].trimmed();
        const QString reading = f[1].trimmed();
        if (word.isEmpty() || reading.isEmpty() || word.size() > 64 || reading.size() > 256) continue;
        out.append({word, reading});
    }
    return out;
}

QString readingDictionaryProblem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) return QStringLiteral("読みの辞書「%1」はフォルダーです。使いません。").arg(path);
    if (info.size() > kTapeFileMaxBytes)
        return QStringLiteral("読みの辞書「%1」は 4 MiB を超えているため使いません（%2 バイト）。").arg(path).arg(info.size());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("読みの辞書「%1」を読めません（%2）。").arg(path, f.errorString());
    return QString();
}

QList<QPair<QString, QString>> readReadingDictionary(const QString &path, QString *problem)
{
    QString why = readingDictionaryProblem(path);
    QByteArray bytes;
    if (why.isEmpty()) {
        QFile f(path);
        // One byte more than the bound tells a file that grew since it was looked at.
        if (!f.open(QIODevice::ReadOnly)) why = QStringLiteral("読みの辞書「%1」を読めません（%2）。").arg(path, f.errorString());
        else bytes = f.read(kTapeFileMaxBytes + 1);
        if (why.isEmpty() && f.error() != QFileDevice::NoError)
            why = QStringLiteral("読みの辞書「%1」を読めません（%2）。").arg(path, f.errorString());
        if (why.isEmpty() && bytes.size() > kTapeFileMaxBytes)
            why = QStringLiteral("読みの辞書「%1」は 4 MiB を超えているため使いません。").arg(path);
    }
    if (problem) *problem = why;
    return why.isEmpty() ? parseReadingDictionary(bytes) : QList<QPair<QString, QString>>();
}

} // namespace kz::sound
