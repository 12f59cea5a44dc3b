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
    explicit SdlOutput(AudioSource &source) : source_(source)
    {
        // Checked on the thread that plays (SDL must not be paused from its own callback).
        rest_.setInterval(kRestAfterMs / 2);
        QObject::connect(&rest_, &QTimer::timeout, [this] {
            if (device_ != 0 && !resting_ && silentPulls_.load() >= kRestAfterPulls && source_.silent()) {
                lib::sdl().SDL_PauseAudioDevice(device_, 1);
                resting_ = true;
                rest_.stop();
            }
        });
    }
    ~SdlOutput() override
    {
        if (device_ != 0) lib::sdl().SDL_CloseAudioDevice(device_);
        if (initialised_) lib::sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool start() override
    {
        if (tried_) {
            silentPulls_ = 0; // a play follows: the silence counts afresh
            if (resting_) {
                resting_ = false;
                lib::sdl().SDL_PauseAudioDevice(device_, 0);
            }
            if (device_ != 0 && !rest_.isActive()) rest_.start();
            return device_ != 0;
        }
        tried_ = true;
        if (!lib::sdl().ok || lib::sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_F32SYS;
        want.channels = kMixChannels;
        want.samples = kPeriodFrames;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device really runs at.
        device_ = lib::sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) return false;
        lib::sdl().SDL_PauseAudioDevice(device_, 0);
        rest_.start();
        return true;
    }

    QString name() const override
    {
        if (device_ == 0) return QStringLiteral("SDL (not started)");
        return QStringLiteral("SDL %1").arg(QString::fromUtf8(lib::sdl().SDL_GetCurrentAudioDriver()));
    }

private:
    static void callback(void *self, Uint8 *stream, int bytes)
    {
        const int frames = bytes / int(sizeof(float) * kMixChannels);
        auto *out = static_cast<SdlOutput *>(self);
        out->source_.render(reinterpret_cast<float *>(stream), frames);
        if (out->source_.silent()) ++out->silentPulls_;
        else out->silentPulls_ = 0;
    }

    AudioSource &source_;
    QTimer rest_;
    std::atomic<int> silentPulls_{0};
    bool resting_ = false;
    bool tried_ = false;
    bool initialised_ = false;
    SDL_AudioDeviceID device_ = 0;
};

class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(AudioSource &source) : source_(source) {}
    ~NullOutput() override
    {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }

    bool start() override
    {
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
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
        while (!quit_) {
            source_.render(scratch.data(), kPeriodFrames);
            next += period;
            const auto now = Clock::now();
            // After a long stall (a suspended machine) start afresh instead of racing to catch up.
            if (now - next > std::chrono::milliseconds(200)) next = now;
            std::this_thread::sleep_until(next);
        }
    }

    AudioSource &source_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

class FallbackOutput final : public AudioOutput {
public:
    explicit FallbackOutput(AudioSource &source) : source_(source) {}

    bool start() override
    {
        if (active_) return active_->start();
        auto sdl = createSdlOutput(source_);
        if (sdl->start()) {
            active_ = std::move(sdl);
        } else {
            sdl.reset(); // SDL lets go of the audio subsystem before the null output starts
            active_ = createNullOutput(source_);
            active_->start();
        }
        return true;
    }

    QString name() const override { return active_ ? active_->name() : QStringLiteral("not started"); }

private:
    AudioSource &source_;
    std::unique_ptr<AudioOutput> active_;
};

} // namespace

std::unique_ptr<AudioOutput> createSdlOutput(AudioSource &source) { return std::make_unique<SdlOutput>(source); }
std::unique_ptr<AudioOutput> createNullOutput(AudioSource &source) { return std::make_unique<NullOutput>(source); }
std::unique_ptr<AudioOutput> createAudioOutput(AudioSource &source) { return std::make_unique<FallbackOutput>(source); }

} // namespace kz::sound
