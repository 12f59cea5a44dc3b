/*
 * Turns Japanese text into speech on a worker thread and queues the samples in the mixer, through
 * either Open JTalk or espeak-ng as the settings and the installed pieces allow. A speech request
 * cuts the one before it, leaves a single pending job and wakes the worker, which makes the sound
 * block by block. Each job carries the serial number of its request; a later cut raises the shared
 * serial, and that mismatch is how running work learns it is stale. Announcements made ahead go
 * through the same worker into a cache of sentences, which later speech draws on. One mutex guards
 * serial, queues, cache and settings, and it is released during synthesis.
 */
#include "sound/japanesevoice.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"
#include "sound/mixer.h"

#include <atomic>
#include <system_error>
#include <cstdio>

namespace kz::sound {
namespace {

// At most this many announcements wait to be made ahead.
constexpr std::size_t kPrepareQueue = 4;

// The flag is shared by the whole process, so the first text wins and later ones are dropped even
// when they differ. The atomic exchange lets just one of several concurrent callers through.
void tellOnce(const QString &text)
{
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    const QByteArray b = (QStringLiteral("kazami: ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

} // namespace

JapaneseVoice::JapaneseVoice(std::unique_ptr<MecabReader> reader, std::unique_ptr<Synthesizer> synth, Mixer &mixer,
                             AudioOutput &output, VoiceSettings settings, QString settingsFile, VoiceAdjuster *adjuster)
    : m_reader(std::move(reader)), m_synth(std::move(synth)), m_mixer(mixer), m_output(output),
      m_settingsFile(std::move(settingsFile)), m_adjuster(adjuster), m_settings(settings.clamped())
{
}

// Call with m_mutex held, so that two callers cannot both start a thread. The new thread takes the
// same mutex first in run(), so it sees the job the caller queues before letting go.
bool JapaneseVoice::ensureThreadLocked()
{
    // Started with the first speech: a voice that only renders files needs none, and a thread
    // that cannot be had (no memory left) is a failed speech, not the end of the program.
    if (m_thread.joinable()) return true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

JapaneseVoice::~JapaneseVoice()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        ++m_serial; // a synthesis under way gives up at its next block
        m_pending.reset();
        m_toPrepare.clear();
    }
    // Notify and join come after the lock is released: the worker needs the mutex to see m_quit
    // and leave run(), so joining while holding it would never end.
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

// A missing espeak-ng is not an error by itself: the voice is still created without it when the
// choice falls on Open JTalk. The MeCab reader is needed in either case.
std::unique_ptr<JapaneseVoice> JapaneseVoice::create(Mixer &mixer, AudioOutput &output, const QString &settingsFile,
                                                     VoiceAdjuster *adjuster, QString *error)
{
    auto reader = MecabReader::create(error);
    if (!reader) return nullptr;
    const VoiceSettings settings = loadVoiceSettings(settingsFile);
    QString espeakError;
    auto synth = Synthesizer::create(&espeakError);
    const VoiceChoice c = OpenJTalk::choose(settings, synth != nullptr);
    if (c.engine == VoiceEngine::Espeak && !synth) {
        if (error) *error = c.fallback ? c.description : espeakError;
        return nullptr;
    }
    if (c.fallback) tellOnce(c.description);
    return std::make_unique<JapaneseVoice>(std::move(reader), std::move(synth), mixer, output, settings, settingsFile,
                                           adjuster);
}

// MeCab and its dictionary are required whichever engine speaks. After that either espeak-ng with
// its voice is enough, or Open JTalk's program, dictionary and bundled voice together.
bool JapaneseVoice::canStart()
{
    if (!DynamicLibrary::findable(lib::kMecabLibrary) || !MecabReader::dictionaryFound()) return false;
    if (DynamicLibrary::findable(lib::kEspeakLibrary) && Synthesizer::voiceFound()) return true;
    return !OpenJTalk::program().isEmpty() && !OpenJTalk::dictionary().isEmpty() && !OpenJTalk::bundledVoice().isEmpty();
}

VoiceChoice JapaneseVoice::choice(const VoiceSettings &settings) const { return OpenJTalk::choose(settings, m_synth != nullptr); }

QString JapaneseVoice::voiceInUse() const { return choice(settings()).description; }

// Call with m_mutex held. The worker compares serials and pushes samples under the same mutex, so
// no block of the old speech can reach the mixer after voiceCut(). Announcements waiting to be
// made ahead are left alone.
void JapaneseVoice::cutLocked()
{
    ++m_serial;
    m_pending.reset();
    m_failed = false;
    m_mixer.voiceCut();
}

int JapaneseVoice::speak(const QString &text)
{
    return speakWith(text, settings());
}

// Returns 1 only when the worker cannot be started; a synthesis that fails later shows up as -1
// from status(). With the serial at 7, the cut makes it 8 and the new job carries 8, so work still
// running for 7 stops.
int JapaneseVoice::speakWith(const QString &text, const VoiceSettings &settings)
{
    m_output.start();
    {
        std::lock_guard lock(m_mutex);
        cutLocked();
        if (!ensureThreadLocked()) {
            m_failed = true;
            return 1;
        }
        m_pending = Job{m_serial, text, settings.clamped()};
    }
    m_wake.notify_all();
    return 0;
}

void JapaneseVoice::prepare(const QString &text)
{
    if (text.trimmed().isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        const VoiceSettings s = m_settings;
        for (const Prepared &p : m_toPrepare)
            if (p.text == text && p.settings == s) return;
        if (!ensureThreadLocked()) return;
        // The newest is added before trimming, so a fifth waiting announcement pushes out the
        // oldest, not itself.
        m_toPrepare.push_back({text, s});
        while (m_toPrepare.size() > kPrepareQueue) m_toPrepare.pop_front();
    }
    m_wake.notify_all();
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
    // A speech cut and still winding down (its process being ended) is quiet already.
    if (m_pending || (m_working && m_workingSerial == m_serial) || m_mixer.voicePlaying()) out = 1;
    else out = m_failed ? -1 : 0;
    return 0;
}

VoiceSettings JapaneseVoice::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

// Speech and announcements already queued carry their own copy of the settings, so a change here
// affects later requests only.
void JapaneseVoice::setSettings(const VoiceSettings &settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings.clamped();
}

int JapaneseVoice::adjust(QObject *owner, const QString &title)
{
    if (!m_adjuster) return 1;
    VoiceSettings v = settings();
    VoiceAdjuster::Extras extras;
    extras.voiceInUse = [this](const VoiceSettings &s) { return choice(s).description; };
    extras.busy = [this] {
        // Asked for and not heard yet.
        std::lock_guard lock(m_mutex);
        return m_pending.has_value() || (m_working && m_workingSerial == m_serial && !m_mixer.voicePlaying());
    };
    const bool ok = m_adjuster->adjust(
        owner, title, v, [this](const VoiceSettings &s) { speakWith(sampleLine(), s); },
        [this](const QString &text) { return m_reader->read(text); },
        [this](const QString &text, const VoiceSettings &s) { speakWith(text, s); }, extras);
    // Ends a sample still sounding, whether the values were accepted or not.
    stop();
    if (!ok) return 0;
    {
        std::lock_guard lock(m_mutex);
        m_settings = v.clamped();
    }
    // The values hold for this run even when the file cannot be written; the user is told.
    if (m_settingsFile.isEmpty()) return 0;
    const WriteResult written = saveVoiceSettings(m_settingsFile, v);
    if (!written)
        m_adjuster->tell(owner, title, QStringLiteral("音声の設定を保存できませんでした。この設定はこの実行の間だけ使います。\n%1")
                                           .arg(written.message));
    return 0;
}

// Opened at first use and tried once: after a failure every later call gets null without trying
// again. It has its own mutex so that opening the dictionary does not hold up status() or stop(),
// which need m_mutex.
JTalkWords *JapaneseVoice::words()
{
    std::lock_guard lock(m_wordsMutex);
    if (!m_wordsTried) {
        m_wordsTried = true;
        m_words = JTalkWords::create(OpenJTalk::dictionary());
    }
    return m_words.get();
}

QString JapaneseVoice::jtalkText(const QString &sentence, QString *reading)
{
    const QString ours = m_reader->read(sentence);
    if (reading) *reading = ours;
    JTalkWords *w = words();
    // Without Open JTalk's dictionary to compare with, our reading whole.
    if (!w) return ours.isEmpty() ? sentence : ours;
    return mixedText(w->words(sentence), ours);
}

// Returns null both on failure and when cancelled; the caller tells them apart. The key includes
// the reading, so a sentence now read differently is made anew. The mutex is free during synthesis
// because `cancelled` locks it itself.
std::shared_ptr<const Rendering> JapaneseVoice::sentence(const QString &text, const VoiceSettings &settings,
                                                         const JTalkSetup &setup, const OpenJTalk::Cancelled &cancelled,
                                                         QString *error)
{
    QString reading;
    const QString given = jtalkText(text, &reading);
    {
        std::lock_guard lock(m_mutex);
        if (auto r = m_cache.find(text, reading, settings)) return r;
    }
    auto r = std::make_shared<Rendering>();
    if (!OpenJTalk::synthesize(setup, given, settings, r->samples, r->rate, cancelled, error)) return nullptr;
    std::lock_guard lock(m_mutex);
    m_cache.put(text, reading, settings, r);
    return r;
}

// Looks sentences up under the current settings and makes nothing. One missing sentence gives
// false; a text without sentences gives true.
bool JapaneseVoice::isPrepared(const QString &text)
{
    const VoiceSettings s = settings();
    for (const QString &part : OpenJTalk::sentences(text)) {
        QString reading;
        jtalkText(part, &reading);
        std::lock_guard lock(m_mutex);
        if (!m_cache.find(part, reading, s)) return false;
    }
    return true;
}

bool JapaneseVoice::speakJTalk(const Job &job, const JTalkSetup &setup)
{
    const OpenJTalk::Cancelled cancelled = [&] {
        std::lock_guard lock(m_mutex);
        return m_quit || m_serial != job.serial;
    };
    bool first = true;
    for (const QString &part : OpenJTalk::sentences(job.text)) {
        QString error;
        const auto r = sentence(part, job.settings, setup, cancelled, &error);
        if (!r) return cancelled(); // a cut is no failure
        // Leading silence is skipped in the first sentence only, keeping the pauses between
        // sentences. It is skipped here and not in the cache, since a cached sentence may come
        // first in one text and later in another.
        const std::size_t from = first ? OpenJTalk::speechStart(r->samples, r->rate) : 0;
        first = false;
        std::lock_guard push(m_mutex);
        // Checked again under the lock, because a cut may have come between the end of the
        // synthesis and this push.
        if (m_serial != job.serial) return true;
        if (from < r->samples.size())
            m_mixer.voicePush(r->samples.data() + from, int(r->samples.size() - from), 1, r->rate);
    }
    return true;
}

bool JapaneseVoice::speakEspeak(const Job &job)
{
    if (!m_synth) return false;
    const QString kana = m_reader->read(job.text);
    const int rate = m_synth->sampleRate();
    return m_synth->synthesize(kana, job.settings, [&](const short *samples, int count) {
        std::lock_guard push(m_mutex);
        if (m_serial != job.serial) return false;
        m_mixer.voicePush(reinterpret_cast<const std::int16_t *>(samples), count, 1, rate);
        return true;
    });
}

// Works on the calling thread, without the cache, the mixer or the serial. After a failure `out`
// may already hold earlier sentences, so its contents count only when true is returned.
bool JapaneseVoice::render(const QString &text, const VoiceSettings &settings, Rendering &out, QString *error)
{
    const VoiceChoice c = choice(settings);
    if (c.engine == VoiceEngine::OpenJTalk) {
        bool first = true;
        // A file is all or nothing: without our reading or Open JTalk's to compare it with (no
        // memory left for a dictionary), it is not written as if whole.
        if (!words()) {
            if (error) *error = QStringLiteral("Open JTalk の辞書「%1」を MeCab で開けません").arg(c.jtalk.dictionary);
            return false;
        }
        for (const QString &part : OpenJTalk::sentences(text)) {
            Rendering r;
            QString reading;
            const QString given = jtalkText(part, &reading);
            // jtalkText() returns usable text even without a reading, so only `reading` shows that
            // MeCab gave nothing.
            if (reading.isEmpty()) {
                if (error) *error = QStringLiteral("読みを得られません（MeCab を使えません）");
                return false;
            }
            if (!OpenJTalk::synthesize(c.jtalk, given, settings, r.samples, r.rate, {}, error)) return false;
            if (r.samples.empty()) continue;
            if (out.rate == 0) out.rate = r.rate;
            const std::size_t from = first ? OpenJTalk::speechStart(r.samples, r.rate) : 0;
            first = false;
            out.samples.insert(out.samples.end(), r.samples.begin() + std::ptrdiff_t(from), r.samples.end());
        }
        if (out.rate == 0) out.rate = 48000;
        return true;
    }
    if (!m_synth) {
        if (error) *error = c.description;
        return false;
    }
    out.rate = m_synth->sampleRate();
    const QString kana = m_reader->read(text);
    // An empty reading is an error only when the text has something to say.
    if (kana.isEmpty() && OpenJTalk::sentences(text).size() > 0) {
        if (error) *error = QStringLiteral("読みを得られません（MeCab を使えません）");
        return false;
    }
    // At 22050 samples a second this is 79,380,000 samples. The test follows the insert, so the
    // last block goes in whole.
    const std::size_t limit = std::size_t(out.rate) * 3600; // an hour at most
    const bool ok = m_synth->synthesize(kana, settings, [&](const short *s, int n) {
        out.samples.insert(out.samples.end(), s, s + n);
        return out.samples.size() < limit;
    });
    if (!ok && error) *error = QStringLiteral("espeak-ng が読み上げられませんでした");
    return ok;
}

void JapaneseVoice::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending || !m_toPrepare.empty(); });
        if (m_quit) return;
        if (m_pending) {
            const Job job = *m_pending;
            m_pending.reset();
            // Set in the same hold of the lock that empties m_pending, so status() never sees a
            // gap between waiting and working.
            m_working = true;
            m_workingSerial = job.serial;
            lock.unlock();

            const VoiceChoice c = choice(job.settings);
            const bool ok = c.engine == VoiceEngine::OpenJTalk ? speakJTalk(job, c.jtalk) : speakEspeak(job);

            lock.lock();
            m_working = false;
            // A job cut meanwhile must neither report its result nor end the voice, since both now
            // belong to the newer request.
            if (m_serial == job.serial) {
                m_failed = !ok;
                m_mixer.voiceEnd();
            }
            continue;
        }
        // Ahead of the bus: the next announcement, given way to any speech asked for meanwhile
        // unless that is this very text, which is then heard from what is made here.
        const Prepared p = m_toPrepare.front();
        m_toPrepare.pop_front();
        lock.unlock();
        const VoiceChoice c = choice(p.settings);
        if (c.engine == VoiceEngine::OpenJTalk) {
            // Tests the pending job and not the serial, so a plain stop() does not interrupt the
            // work. Sentences finished before a break stay in the cache.
            const OpenJTalk::Cancelled cancelled = [&] {
                std::lock_guard l(m_mutex);
                return m_quit || (m_pending && m_pending->text != p.text);
            };
            for (const QString &part : OpenJTalk::sentences(p.text))
                if (!sentence(part, p.settings, c.jtalk, cancelled, nullptr)) break;
        }
        lock.lock();
    }
}

} // namespace kz::sound
