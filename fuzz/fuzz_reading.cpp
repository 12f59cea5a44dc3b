// Fuzzes the speech text reader: the bytes up to the first NUL as a reading dictionary, the rest
// as a line of announcement text (UTF-8); the dictionary is applied, then the line is read.
#include "sound/mecabreader.h"
#include "sound/readingrules.h"
#include "sound/tapefile.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isVoiceText(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC || u == 0x3001 || u == 0x3002;
}

QString withoutRuby(const QString &s)
{
    QString out;
    bool inRuby = false;
    for (QChar c : s) {
        if (c == QChar(0x300A)) inRuby = true;
        else if (c == QChar(0x300B)) inRuby = false;
        else if (!inRuby && c != QChar(0xFF5C)) out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto reader = kz::sound::MecabReader::create();
    if (!reader) std::abort(); // the fuzz machine has MeCab and its dictionary

    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(data, 0, size);
    const size_t split = nul ? size_t(static_cast<const uint8_t *>(nul) - data) : 0;
    const QByteArray dictBytes = QByteArray::fromRawData(bytes, qsizetype(split));
    const size_t textStart = nul ? split + 1 : 0;
    const QString text = QString::fromUtf8(bytes + textStart, qsizetype(size - textStart));

    const auto dictionary = kz::sound::parseReadingDictionary(dictBytes);
    const QString marked = kz::sound::applyDictionary(text, dictionary);

    // The dictionary only adds ruby: without its marks the text is the text as the reader sees it.
    const auto hasRubyMarks = [](const QString &s) {
        return s.contains(QChar(0x300A)) || s.contains(QChar(0x300B)) || s.contains(QChar(0xFF5C));
    };
    const QString seen = text.left(4096).normalized(QString::NormalizationForm_KC);
    bool plainDictionary = true;
    for (const auto &[w, r] : dictionary)
        if (hasRubyMarks(w.normalized(QString::NormalizationForm_KC)) || hasRubyMarks(r)) plainDictionary = false;
    if (!dictionary.isEmpty() && !hasRubyMarks(seen) && plainDictionary && withoutRuby(marked) != seen) std::abort();

    const QString spoken = reader->read(marked);
    // What the voice is given is katakana with pauses: never a pause first or last, never two.
    for (qsizetype i = 0; i < spoken.size(); ++i) {
        if (!isVoiceText(spoken[i])) std::abort();
        const bool pause = spoken[i] == QChar(0x3001) || spoken[i] == QChar(0x3002);
        if (pause && i == 0) std::abort();
        if (pause && i > 0 && (spoken[i - 1] == QChar(0x3001) || spoken[i - 1] == QChar(0x3002))) std::abort();
    }
    if (spoken.endsWith(QChar(0x3001))) std::abort();
    // Each character of the text is read in at most a dictionary reading's length (256).
    if (spoken.size() > 256 * (marked.normalized(QString::NormalizationForm_KC).size() + 1)) std::abort();

    // The same as spelled for the eye, with the habits the dictionary teaches: katakana and pauses
    // as well, and bounded alike.
    reader->setNameHabits(kz::sound::learnNameHabits(dictionary + kz::sound::rubyPairs(text)));
    const QString spelled = reader->spelledReading(marked);
    reader->setNameHabits({});
    for (QChar c : spelled)
        if (!isVoiceText(c)) std::abort();
    if (spelled.startsWith(QChar(0x3001)) || spelled.endsWith(QChar(0x3001))) std::abort();
    if (spelled.size() > 256 * (marked.normalized(QString::NormalizationForm_KC).size() + 1)) std::abort();
    return 0;
}
