#include "sound/japanesevoice.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"
#include "sound/mixer.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace kz::sound {

VoiceSettings VoiceSettings::clamped() const
{
    return {std::clamp(rate, 80, 450), std::clamp(pitch, 0, 100), std::clamp(volume, 0, 200)};
}

QString voiceSettingsFile(const QString &settingsFile)
{
    const QFileInfo fi(settingsFile);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".voice.ini");
}

VoiceSettings loadVoiceSettings(const QString &file)
{
    VoiceSettings v;
    if (file.isEmpty() || !QFileInfo(file).isFile() || QFileInfo(file).size() > 64 * 1024) return v;
    QSettings s(file, QSettings::IniFormat);
    v.rate = s.value(QStringLiteral("voice/rate"), v.rate).toInt();
    v.pitch = s.value(QStringLiteral("voice/pitch"), v.pitch).toInt();
    v.volume = s.value(QStringLiteral("voice/volume"), v.volume).toInt();
    return v.clamped();
}

bool saveVoiceSettings(const QString &file, const VoiceSettings &settings)
{
    if (file.isEmpty()) return false;
    QSettings s(file, QSettings::IniFormat);
    const VoiceSettings v = settings.clamped();
    s.setValue(QStringLiteral("voice/rate"), v.rate);
    s.setValue(QStringLiteral("voice/pitch"), v.pitch);
    s.setValue(QStringLiteral("voice/volume"), v.volume);
    s.sync();
    return s.status() == QSettings::NoError;
}

// ---------------------------------------------------------------------------------------------
// espeak-ng holds one synthesiser per process: it is opened once and used under one lock.

namespace {

std::mutex g_espeakMutex;
int g_espeakRate = 0; // 0: not opened yet, -1: cannot open

int onSynth(short *wav, int count, espeak_EVENT *events)
{
    auto *sink = static_cast<const Synthesizer::Sink *>(events ? events->user_data : nullptr);
    if (!sink || !wav || count <= 0) return 0;
    return (*sink)(wav, count) ? 0 : 1;
}

} // namespace

std::unique_ptr<Synthesizer> Synthesizer::create(QString *error)
{
    std::lock_guard lock(g_espeakMutex);
    if (g_espeakRate == 0 && !lib::espeak().ok) g_espeakRate = -1;
    if (g_espeakRate == 0) {
        // Blocks of 20 ms: the first samples reach the mixer soon after the clause is ready.
        const int rate = lib::espeak().espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            g_espeakRate = -1;
        } else {
            lib::espeak().espeak_SetSynthCallback(onSynth);
            g_espeakRate = lib::espeak().espeak_SetVoiceByName("ja") == EE_OK ? rate : -1;
        }
    }
    if (g_espeakRate < 0) {
        if (error) *error = QStringLiteral("espeak-ng cannot start its Japanese voice");
        return nullptr;
    }
    return std::unique_ptr<Synthesizer>(new Synthesizer(g_espeakRate));
}

bool Synthesizer::synthesize(const QString &kana, const VoiceSettings &settings, const Sink &sink)
{
    if (kana.isEmpty()) return true;
    std::lock_guard lock(g_espeakMutex);
    const VoiceSettings v = settings.clamped();
    lib::espeak().espeak_SetParameter(espeakRATE, v.rate, 0);
    lib::espeak().espeak_SetParameter(espeakPITCH, v.pitch, 0);
    lib::espeak().espeak_SetParameter(espeakVOLUME, v.volume, 0);
    const QByteArray u8 = kana.toUtf8();
    Sink copy = sink;
    const espeak_ERROR e = lib::espeak().espeak_Synth(u8.constData(), size_t(u8.size()) + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, &copy);
    return e == EE_OK;
}

// ---------------------------------------------------------------------------------------------

JapaneseVoice::JapaneseVoice(std::unique_ptr<Reader> reader, std::unique_ptr<Synthesizer> synth, Mixer &mixer,
                             AudioOutput &output, VoiceSettings settings, QString settingsFile, VoiceAdjuster *adjuster)
    : reader_(std::move(reader)), synth_(std::move(synth)), mixer_(mixer), output_(output),
      settingsFile_(std::move(settingsFile)), adjuster_(adjuster), settings_(settings.clamped())
{
    thread_ = std::thread([this] { run(); });
}

JapaneseVoice::~JapaneseVoice()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++serial_; // a synthesis under way gives up at its next block
        pending_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

std::unique_ptr<JapaneseVoice> JapaneseVoice::create(Mixer &mixer, AudioOutput &output, const QString &settingsFile,
                                                     VoiceAdjuster *adjuster, QString *error)
{
    auto reader = Reader::create(error);
    if (!reader) return nullptr;
    auto synth = Synthesizer::create(error);
    if (!synth) return nullptr;
    return std::make_unique<JapaneseVoice>(std::move(reader), std::move(synth), mixer, output,
                                           loadVoiceSettings(settingsFile), settingsFile, adjuster);
}

bool JapaneseVoice::canStart()
{
    if (!DynamicLibrary::findable(lib::kEspeakLibrary) || !DynamicLibrary::findable(lib::kMecabLibrary)) return false;
    // espeak-ng looks in ESPEAK_DATA_PATH, else where it was built to look (Debian: the library
    // folder).
    QStringList data;
    const QString env = qEnvironmentVariable("ESPEAK_DATA_PATH");
    if (!env.isEmpty()) data << env + QStringLiteral("/espeak-ng-data");
    for (const QString &d : DynamicLibrary::libraryFolders()) data << d + QStringLiteral("/espeak-ng-data");
    data << QStringLiteral("/usr/share/espeak-ng-data") << QStringLiteral("/usr/local/share/espeak-ng-data");
    const bool voice = std::any_of(data.begin(), data.end(), [](const QString &d) {
        return QFileInfo::exists(d + QStringLiteral("/ja_dict"));
    });
    return voice && Reader::dictionaryFound();
}

void JapaneseVoice::cutLocked()
{
    ++serial_;
    pending_.reset();
    failed_ = false;
    mixer_.voiceCut();
}

int JapaneseVoice::speak(const QString &text)
{
    return speakWith(text, settings());
}

int JapaneseVoice::speakWith(const QString &text, const VoiceSettings &settings)
{
    output_.start();
    {
        std::lock_guard lock(mutex_);
        cutLocked();
        pending_ = Job{serial_, text, settings};
    }
    wake_.notify_all();
    return 0;
}

int JapaneseVoice::stop()
{
    std::lock_guard lock(mutex_);
    cutLocked();
    return 0;
}

int JapaneseVoice::status(qint32 &out)
{
    std::lock_guard lock(mutex_);
    if (pending_ || working_ || mixer_.voicePlaying()) out = 1;
    else out = failed_ ? -1 : 0;
    return 0;
}

VoiceSettings JapaneseVoice::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

int JapaneseVoice::adjust(QObject *owner, const QString &title)
{
    if (!adjuster_) return 1;
    VoiceSettings v = settings();
    const bool ok = adjuster_->adjust(owner, title, v, [this](const VoiceSettings &s) { speakWith(sampleLine(), s); });
    stop();
    if (!ok) return 0;
    {
        std::lock_guard lock(mutex_);
        settings_ = v.clamped();
    }
    // The values hold for this run even when the file cannot be written.
    saveVoiceSettings(settingsFile_, v);
    return 0;
}

void JapaneseVoice::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_; });
        if (quit_) return;
        const Job job = *pending_;
        pending_.reset();
        working_ = true;
        lock.unlock();

        const QString kana = reader_->read(job.text);
        const int rate = synth_->sampleRate();
        const bool ok = synth_->synthesize(kana, job.settings, [&](const short *samples, int count) {
            std::lock_guard push(mutex_);
            if (serial_ != job.serial) return false;
            mixer_.voicePush(reinterpret_cast<const std::int16_t *>(samples), count, 1, rate);
            return true;
        });

        lock.lock();
        working_ = false;
        if (serial_ == job.serial) {
            failed_ = !ok;
            mixer_.voiceEnd();
        }
    }
}

// ---------------------------------------------------------------------------------------------

JapaneseVoiceStarter::JapaneseVoiceStarter(Create create, Probe probe)
    : create_(std::move(create)), probe_(std::move(probe))
{
}

JapaneseVoiceStarter::~JapaneseVoiceStarter()
{
    if (thread_.joinable()) thread_.join();
}

void JapaneseVoiceStarter::start(Done done)
{
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, done = std::move(done)] {
        struct Box {
            std::unique_ptr<SpeechEngine> engine;
        };
        auto box = std::make_shared<Box>(Box{create_()});
        // Back on the interface thread, as a value; dropped (and the engine with it) once the
        // starter is gone.
        QMetaObject::invokeMethod(
            &context_, [done, box] { done(std::move(box->engine)); }, Qt::QueuedConnection);
    });
}

} // namespace kz::sound
