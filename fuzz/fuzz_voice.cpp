// Fuzzes the voice's own inputs: the bytes as a kazami.voice.ini (parsed, rewritten with other
// values, read back), as what open_jtalk gave back (a WAV), and as a text to cut into sentences and
// to align with a reading.
#include "sound/jtalktext.h"
#include "sound/openjtalk.h"
#include "sound/voicesettings.h"

#include <QStringList>

#include <cstdlib>

using namespace kz::sound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The settings file: whatever it held, rewriting it with some values reads those values back,
    // a second rewrite changes nothing, and the user's comment lines stay.
    const VoiceSettings read = parseVoiceSettings(bytes);
    if (!(read == read.clamped())) std::abort();
    VoiceSettings other = read;
    other.rate = 80 + int(size % 371);
    other.engine = size % 2 ? VoiceEngine::Espeak : VoiceEngine::OpenJTalk;
    other.jtalkPitch = int(size % 25) - 12;
    other.htsVoice = size % 3 ? QString() : QStringLiteral("/v, 1.htsvoice");
    const QByteArray written = voiceSettingsText(bytes, other);
    if (!(parseVoiceSettings(written) == other.clamped())) std::abort();
    if (voiceSettingsText(written, other) != written) std::abort();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray t = line.trimmed();
        if ((t.startsWith(';') || t.startsWith('#')) && !t.contains('\r') && !written.contains(line)) std::abort();
    }

    // open_jtalk's output.
    std::vector<std::int16_t> samples;
    int rate = 0;
    if (OpenJTalk::parseWav(bytes, samples, rate) && (samples.size() > size / 2 || rate < 8000)) std::abort();

    // A text: its sentences are pieces of it, none empty; aligned with itself as a reading, what
    // Open JTalk is given is the reading when there are no words.
    const QString text = QString::fromUtf8(bytes);
    for (const QString &s : OpenJTalk::sentences(text))
        if (s.isEmpty() || s.size() > 260 || !text.contains(s)) std::abort();
    std::vector<JTalkWord> words;
    const QStringList parts = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i + 1 < parts.size() && i < 64; i += 2) words.push_back({parts[i], parts[i + 1], i % 4 == 0});
    const QString reading = parts.value(parts.size() - 1).left(256);
    const QString mixed = mixedText(words, reading);
    if (words.empty() && mixed != reading) std::abort();
    if (alignKey(reading).size() != reading.size()) std::abort();
    return 0;
}
