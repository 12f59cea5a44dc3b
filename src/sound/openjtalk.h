#pragma once
// Open JTalk as the voice: Debian's `open_jtalk` run as a process of its own per sentence, the text
// through its standard input and the WAV back through its standard output, never a shell.
#include "sound/voicesettings.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kz::sound {

struct JTalkSetup {
    QString program;    // open_jtalk, found on PATH
    QString dictionary; // its dictionary folder (NAIST-jdic compiled for it)
    QString voice;      // the .htsvoice
    bool usable() const { return !program.isEmpty() && !dictionary.isEmpty() && !voice.isEmpty(); }
};

// Which engine speaks with some settings, and what the user is told about it.
struct VoiceChoice {
    VoiceEngine engine = VoiceEngine::Espeak;
    JTalkSetup jtalk;    // when Open JTalk speaks
    QString description; // Japanese: the voice, and why it is not the one chosen when it is not
    bool fallback = false; // Open JTalk was chosen but cannot speak
};

class OpenJTalk {
public:
    // open_jtalk on PATH (empty when it is not there).
    static QString program();
    // Open JTalk's dictionary: KZ_JTALK_DICTIONARY, else Debian's (empty when neither has sys.dic).
    static QString dictionary();
    // The voice installed with the program (or set up in the build tree, or KZ_HTS_VOICE); empty
    // when none is there.
    static QString bundledVoice();
    // What speaks with these settings; `espeakUsable` says whether the fallback can.
    static VoiceChoice choose(const VoiceSettings &settings, bool espeakUsable);

    // Open JTalk's arguments for these settings (without the text, which goes to standard input).
    static QStringList arguments(const JTalkSetup &setup, const VoiceSettings &settings);

    // Speaks one line of text into `samples` (mono 16-bit at `rate`). Blocks until open_jtalk ends;
    // `cancelled`, asked every few milliseconds, ends it at once. False with *error (Japanese) when
    // it failed; true with no samples when the text has nothing to say.
    using Cancelled = std::function<bool()>;
    static bool synthesize(const JTalkSetup &setup, const QString &text, const VoiceSettings &settings,
                           std::vector<std::int16_t> &samples, int &rate, const Cancelled &cancelled,
                           QString *error = nullptr);

    // The samples of a 16-bit mono PCM WAV file; false when it is not one.
    static bool parseWav(const QByteArray &wav, std::vector<std::int16_t> &samples, int &rate);
    // The sentences of a text, each a line open_jtalk can take (split after 。！？ and at line ends;
    // a sentence too long for the synthesiser is cut at a comma or, failing that, at its limit).
    static QStringList sentences(const QString &text);
    // The first sample of speech: the lead-in silence before it is cut, a little of it kept.
    static std::size_t speechStart(const std::vector<std::int16_t> &samples, int rate);
};

} // namespace kz::sound
