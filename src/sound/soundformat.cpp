#include "sound/soundformat.h"

namespace kz::sound {

std::optional<Format> formatOfPath(const QString &path)
{
    const QString ending = path.right(3).trimmed().toUpper();
    if (ending == QLatin1String("WAV")) return Format::Wave;
    if (ending == QLatin1String("MP3")) return Format::Mp3;
    if (ending == QLatin1String("MID")) return Format::Midi;
    return std::nullopt;
}

// libsndfile (and the MP3 decoder under it, which reports on stderr) scans whatever it is given.
bool looksLike(Format format, const QByteArray &head)
{
    const auto byte = [&](int i) { return i < head.size() ? quint8(head[i]) : quint8(0); };
    switch (format) {
    case Format::Wave:
        return (head.startsWith("RIFF") || head.startsWith("RIFX") || head.startsWith("RF64")) && head.mid(8, 4) == "WAVE";
    case Format::Mp3:
        if (head.startsWith("ID3")) return true;
        // An MPEG audio frame header: sync, a layer, a bit rate and a sample rate that exist.
        return byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0 && ((byte(1) >> 1) & 3) != 0
            && ((byte(2) >> 4) & 0xF) != 0xF && ((byte(2) >> 2) & 3) != 3;
    case Format::Midi:
        return head.startsWith("MThd");
    }
    return false;
}

} // namespace kz::sound
