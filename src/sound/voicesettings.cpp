#include "sound/voicesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <optional>

namespace kz::sound {
namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024;

const char *engineName(VoiceEngine e) { return e == VoiceEngine::Espeak ? "espeak-ng" : "open-jtalk"; }

QByteArray trimmed(const QByteArray &b) { return b.trimmed(); }

// A line "[name]" names its group.
std::optional<QByteArray> groupOf(const QByteArray &line)
{
    const QByteArray t = trimmed(line);
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']')) return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool isComment(const QByteArray &t) { return t.isEmpty() || t.startsWith(';') || t.startsWith('#'); }

// The key of a "key=value" line, empty for anything else.
QByteArray keyOf(const QByteArray &line)
{
    const QByteArray t = trimmed(line);
    if (isComment(t)) return QByteArray();
    const qsizetype eq = t.indexOf('=');
    return eq > 0 ? t.left(eq).trimmed() : QByteArray();
}

QByteArray valueOf(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.mid(eq + 1).trimmed();
}

// The lines without their ends; `crlf` says whether the file ends its lines with CR LF.
QList<QByteArray> linesOf(const QByteArray &bytes, bool *crlf)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // CR LF when every line has it; a file of mixed ends keeps its CRs as part of the lines, so that
    // writing it again changes nothing of them.
    const bool all = !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QByteArray &l) { return l.endsWith('\r'); });
    if (all)
        for (QByteArray &l : lines) l.chop(1);
    if (crlf) *crlf = all;
    return lines;
}

struct Entry {
    QByteArray key;
    QByteArray value;
    bool always; // added when the file lacks the key
};

QList<Entry> entriesOf(const VoiceSettings &settings)
{
    const VoiceSettings v = settings.clamped();
    const VoiceSettings d;
    auto n = [](int i) { return QByteArray::number(i); };
    // The three of old first, in the order QSettings gave them.
    return {
        {"pitch", n(v.pitch), true},
        {"rate", n(v.rate), true},
        {"volume", n(v.volume), true},
        {"engine", engineName(v.engine), v.engine != d.engine},
        {"htsvoice", v.htsVoice.toUtf8(), v.htsVoice != d.htsVoice},
        {"jtalk_speed", n(v.jtalkSpeed), v.jtalkSpeed != d.jtalkSpeed},
        {"jtalk_pitch", n(v.jtalkPitch), v.jtalkPitch != d.jtalkPitch},
        {"jtalk_volume", n(v.jtalkVolume), v.jtalkVolume != d.jtalkVolume},
    };
}

} // namespace

VoiceSettings VoiceSettings::clamped() const
{
    VoiceSettings v = *this;
    v.rate = std::clamp(rate, 80, 450);
    v.pitch = std::clamp(pitch, 0, 100);
    v.volume = std::clamp(volume, 0, 200);
    v.jtalkSpeed = std::clamp(jtalkSpeed, 50, 200);
    v.jtalkPitch = std::clamp(jtalkPitch, -12, 12);
    v.jtalkVolume = std::clamp(jtalkVolume, -20, 10);
    // A file name of one line only: the file keeps it on one.
    v.htsVoice = v.htsVoice.trimmed();
    if (v.htsVoice.contains(QLatin1Char('\n')) || v.htsVoice.contains(QLatin1Char('\r'))) v.htsVoice.clear();
    return v;
}

QString voiceSettingsFile(const QString &settingsFile)
{
    // Just the last suffix is dropped: "/a/x.y.in4" gives "/a/x.y.voice.ini".
    const QFileInfo fi(settingsFile);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".voice.ini");
}

VoiceSettings parseVoiceSettings(const QByteArray &bytes)
{
    VoiceSettings v;
    // The first [voice] group only, as it is the one written.
    bool inVoice = false, sawVoice = false;
    for (const QByteArray &line : linesOf(bytes, nullptr)) {
        if (const auto g = groupOf(line)) {
            inVoice = *g == "voice" && !sawVoice;
            sawVoice = sawVoice || inVoice;
            continue;
        }
        const QByteArray key = keyOf(line);
        if (!inVoice || key.isEmpty()) continue;
        const QByteArray value = valueOf(line);
        bool ok = false;
        const int n = value.toInt(&ok);
        if (key == "rate" && ok) v.rate = n;
        else if (key == "pitch" && ok) v.pitch = n;
        else if (key == "volume" && ok) v.volume = n;
        else if (key == "jtalk_speed" && ok) v.jtalkSpeed = n;
        else if (key == "jtalk_pitch" && ok) v.jtalkPitch = n;
        else if (key == "jtalk_volume" && ok) v.jtalkVolume = n;
        else if (key == "engine" && value == engineName(VoiceEngine::Espeak)) v.engine = VoiceEngine::Espeak;
        else if (key == "engine" && value == engineName(VoiceEngine::OpenJTalk)) v.engine = VoiceEngine::OpenJTalk;
        else if (key == "htsvoice") v.htsVoice = QString::fromUtf8(value);
    }
    return v.clamped();
}

VoiceSettings loadVoiceSettings(const QString &file)
{
    if (file.isEmpty() || !QFileInfo(file).isFile() || QFileInfo(file).size() > kMaxFileBytes) return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) return {};
    return parseVoiceSettings(bytes);
}

QByteArray voiceSettingsText(const QByteArray &old, const VoiceSettings &settings)
{
    const QList<Entry> entries = entriesOf(settings);
    bool crlf = false;
    QList<QByteArray> lines = linesOf(old, &crlf);
    QList<QByteArray> out;
    QList<bool> written(entries.size(), false);
    auto missing = [&] {
        QList<QByteArray> add;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (!written[i] && entries[i].always) {
                add << entries[i].key + '=' + entries[i].value;
                written[i] = true;
            }
        return add;
    };
    bool inVoice = false, sawVoice = false;
    qsizetype voiceEnd = -1; // after the group's last line that is not blank
    for (const QByteArray &line : lines) {
        if (const auto g = groupOf(line)) {
            inVoice = *g == "voice" && !sawVoice;
            sawVoice = sawVoice || inVoice;
            out << line;
            if (inVoice) voiceEnd = out.size();
            continue;
        }
        const QByteArray key = keyOf(line);
        if (inVoice && !key.isEmpty()) {
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.key == key; });
            if (it != entries.end()) {
                const qsizetype i = it - entries.begin();
                // The first of a key takes the value; a repeated one would only confuse a reader.
                if (!written[i]) out << it->key + '=' + it->value;
                written[i] = true;
                voiceEnd = out.size();
                continue;
            }
        }
        out << line;
        if (inVoice && !trimmed(line).isEmpty()) voiceEnd = out.size();
    }
    if (!sawVoice) {
        if (!out.isEmpty() && !trimmed(out.last()).isEmpty()) out << QByteArray();
        out << QByteArray("[voice]");
        voiceEnd = out.size();
    }
    // A key the file lacks goes at the end of the group.
    const QList<QByteArray> add = missing();
    for (qsizetype i = 0; i < add.size(); ++i) out.insert(voiceEnd + i, add[i]);
    const QByteArray end = crlf ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray text;
    for (const QByteArray &l : out) text += l + end;
    return text;
}

WriteResult saveVoiceSettings(const QString &file, const VoiceSettings &settings)
{
    if (file.isEmpty()) return WriteResult{false, 0, QStringLiteral("音声の設定を書くファイルがありません。")};
    QByteArray old;
    const QFileInfo fi(file);
    if (fi.isFile() && fi.size() <= kMaxFileBytes) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) old = f.read(kMaxFileBytes + 1);
        // Too big to be ours: written anew rather than kept half.
        if (old.size() > kMaxFileBytes) old.clear();
    }
    return writeFileSafely(file, voiceSettingsText(old, settings));
}

} // namespace kz::sound
