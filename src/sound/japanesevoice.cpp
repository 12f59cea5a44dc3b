/*
 * Speaks one line at a time: callers leave a job in a single slot, and the worker turns its text
 * into kana, then into samples for the mixer. A serial number ties the two sides together: a cut
 * raises it, and work begun under an older number stops pushing. One mutex guards the slot, the
 * serial and the flags; the worker lets it go while it reads and synthesises.
 */
#include "sound/japanesevoice.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"
#include "sound/mixer.h"

namespace kz::sound {

JapaneseVoice::JapaneseVoice(std::unique_ptr<MecabReader> reader, std::unique_ptr<Synthesizer> synth, Mixer &mixer,
                             AudioOutput &output, VoiceSettings settings, QString settingsFile, VoiceAdjuster *adjuster)
    : m_reader(std::move(reader)), m_synth(std::move(synth)), m_mixer(mixer), m_output(output),
      m_settingsFile(std::move(settingsFile)), m_adjuster(adjuster), m_settings(settings.clamped())
{
    m_thread = std::thread([this] { run(); });
}

JapaneseVoice::~JapaneseVoice()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        ++m_serial; // a synthesis under way gives up at its next block
        m_pending.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

std::unique_ptr<JapaneseVoice> JapaneseVoice::create(Mixer &mixer, AudioOutput &output, const QString &settingsFile,
                                                     VoiceAdjuster *adjuster, QString *error)
{
    auto reader = MecabReader::create(error);
    if (!reader) return nullptr;
    auto synth = Synthesizer::create(error);
    if (!synth) return nullptr;
    return std::make_unique<JapaneseVoice>(std::move(reader), std::move(synth), mixer, output,
                                           loadVoiceSettings(settingsFile), settingsFile, adjuster);
}

bool JapaneseVoice::canStart()
{
    if (!DynamicLibrary::findable(lib::kEspeakLibrary) || !DynamicLibrary::findable(lib::kMecabLibrary)) return false;
    return Synthesizer::voiceFound() && MecabReader::dictionaryFound();
}

// The caller holds m_mutex. Clearing m_failed keeps an old failure from being reported for the
// next speech.
void JapaneseVoice::cutLocked()
{
    ++m_serial;
    m_pending.reset();
    m_failed = false;
    m_mixer.voiceCut();
}

int JapaneseVoice::speak(const QString &text)
{
    // settings() has released the mutex before speakWith() takes it; it is not recursive.
    return speakWith(text, settings());
}

int JapaneseVoice::speakWith(const QString &text, const VoiceSettings &settings)
{
    m_output.start();
    {
        std::lock_guard lock(m_mutex);
        cutLocked();
        // Takes the serial just raised by the cut. Of two quick calls, say serials 1 and 2, the
        // second replaces the first if that is still waiting.
        m_pending = Job{m_serial, text, settings};
    }
    m_wake.notify_all();
    return 0;
}

int JapaneseVoice::stop()
{
    std::lock_guard lock(m_mutex);
    cutLocked();
    return 0;
}

int JapaneseVoice::status(qint32 &out)
{
    std::lock_guard lock(m_mutex);
    // The worker swaps m_pending for m_working under one lock, so no gap shows between them.
    if (m_pending || m_working || m_mixer.voicePlaying()) out = 1;
    else out = m_failed ? -1 : 0;
    return 0;
}

VoiceSettings JapaneseVoice::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

int JapaneseVoice::adjust(QObject *owner, const QString &title)
{
    if (!m_adjuster) return 1;
    VoiceSettings v = settings();
    // No lock is held here, since the callbacks lock m_mutex through speakWith().
    const bool ok = m_adjuster->adjust(
        owner, title, v, [this](const VoiceSettings &s) { speakWith(sampleLine(), s); },
        [this](const QString &text) { return m_reader->read(text); },
        [this](const QString &text, const VoiceSettings &s) { speakWith(text, s); });
    stop();
    if (!ok) return 0;
    {
        std::lock_guard lock(m_mutex);
        m_settings = v.clamped();
    }
    // The values hold for this run even when the file cannot be written.
    saveVoiceSettings(m_settingsFile, v);
    return 0;
}

void JapaneseVoice::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit) return;
        const Job job = *m_pending;
        m_pending.reset();
        m_working = true;
        lock.unlock();

        const QString kana = m_reader->read(job.text);
        const int rate = m_synth->sampleRate();
        const bool ok = m_synth->synthesize(kana, job.settings, [&](const short *samples, int count) {
            // Check and push share one lock, so a cut cannot fall between them and let old samples
            // in after it.
            std::lock_guard push(m_mutex);
            if (m_serial != job.serial) return false;
            m_mixer.voicePush(reinterpret_cast<const std::int16_t *>(samples), count, 1, rate);
            return true;
        });

        lock.lock();
        m_working = false;
        // After a cut, the flag and the voice belong to newer speech: if job 1 ends when the
        // serial is 2, its result is dropped.
        if (m_serial == job.serial) {
            m_failed = !ok;
            m_mixer.voiceEnd();
        }
    }
}

} // namespace kz::sound
