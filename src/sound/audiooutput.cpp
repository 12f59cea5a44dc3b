#include "sound/audiooutput.h"

#include "sound/libraries.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kz::sound {
namespace {

// 10 ms per pull: small enough for a quick key click, and SDL's dummy driver paces exactly at it.
constexpr int kPeriodFrames = kMixRate / 100;
// After this long with nothing to play the device rests (its thread no longer wakes a hundred
// times a second); the next play wakes it.
constexpr int kRestAfterMs = 2000;
constexpr int kRestAfterPulls = kRestAfterMs / 10;

class SdlOutput final : public AudioOutput {
public:
    explicit SdlOutput(AudioSource &source) : m_source(source)
    {
        // Checked on the thread that plays (SDL must not be paused from its own callback).
        m_rest.setInterval(kRestAfterMs / 2);
        QObject::connect(&m_rest, &QTimer::timeout, [this] {
            if (m_device != 0 && !m_resting && m_silentPulls.load() >= kRestAfterPulls && m_source.silent()) {
                lib::sdl().SDL_PauseAudioDevice(m_device, 1);
                m_resting = true;
                m_rest.stop();
            }
        });
    }
    ~SdlOutput() override
    {
        if (m_device != 0) lib::sdl().SDL_CloseAudioDevice(m_device);
        if (m_initialised) lib::sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool start() override
    {
        if (m_tried) {
            m_silentPulls = 0; // a play follows: the silence counts afresh
            if (m_resting) {
                m_resting = false;
                lib::sdl().SDL_PauseAudioDevice(m_device, 0);
            }
            if (m_device != 0 && !m_rest.isActive()) m_rest.start();
            return m_device != 0;
        }
        m_tried = true;
        if (!lib::sdl().ok || lib::sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        m_initialised = true;
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_F32SYS;
        want.channels = kMixChannels;
        want.samples = kPeriodFrames;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device really runs at.
        m_device = lib::sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) return false;
        lib::sdl().SDL_PauseAudioDevice(m_device, 0);
        m_rest.start();
        return true;
    }

    QString name() const override
    {
        if (m_device == 0) return QStringLiteral("SDL (not started)");
        return QStringLiteral("SDL %1").arg(QString::fromUtf8(lib::sdl().SDL_GetCurrentAudioDriver()));
    }

private:
    static void callback(void *self, Uint8 *stream, int bytes)
    {
        const int frames = bytes / int(sizeof(float) * kMixChannels);
        auto *out = static_cast<SdlOutput *>(self);
        out->m_source.render(reinterpret_cast<float *>(stream), frames);
        if (out->m_source.silent()) ++out->m_silentPulls;
        else out->m_silentPulls = 0;
    }

    AudioSource &m_source;
    QTimer m_rest;
    std::atomic<int> m_silentPulls{0};
    bool m_resting = false;
    bool m_tried = false;
    bool m_initialised = false;
    SDL_AudioDeviceID m_device = 0;
};

class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(AudioSource &source) : m_source(source) {}
    ~NullOutput() override
    {
        m_quit = true;
        if (m_thread.joinable()) m_thread.join();
    }

    bool start() override
    {
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        return true;
    }

    QString name() const override { return QStringLiteral("null"); }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds(1'000'000LL * kPeriodFrames / kMixRate);
        std::vector<float> scratch(size_t(kPeriodFrames) * kMixChannels);
        auto next = Clock::now();
        while (!m_quit) {
            m_source.render(scratch.data(), kPeriodFrames);
            next += period;
            const auto now = Clock::now();
            // After a long stall (a suspended machine) start afresh instead of racing to catch up.
            if (now - next > std::chrono::milliseconds(200)) next = now;
            std::this_thread::sleep_until(next);
        }
    }

    AudioSource &m_source;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

class FallbackOutput final : public AudioOutput {
public:
    explicit FallbackOutput(AudioSource &source) : m_source(source) {}

    bool start() override
    {
        if (m_active) return m_active->start();
        auto sdl = createSdlOutput(m_source);
        if (sdl->start()) {
            m_active = std::move(sdl);
        } else {
            sdl.reset(); // SDL lets go of the audio subsystem before the null output starts
            m_active = createNullOutput(m_source);
            m_active->start();
        }
        return true;
    }

    QString name() const override { return m_active ? m_active->name() : QStringLiteral("not started"); }

private:
    AudioSource &m_source;
    std::unique_ptr<AudioOutput> m_active;
};

} // namespace

std::unique_ptr<AudioOutput> createSdlOutput(AudioSource &source) { return std::make_unique<SdlOutput>(source); }
std::unique_ptr<AudioOutput> createNullOutput(AudioSource &source) { return std::make_unique<NullOutput>(source); }
std::unique_ptr<AudioOutput> createAudioOutput(AudioSource &source) { return std::make_unique<FallbackOutput>(source); }

} // namespace kz::sound
