#include "sound/decoder.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"
#include "sound/rateconverter.h"
#include "sound/track.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kz::sound {

std::optional<Format> formatOfPath(const QString &path)
{
    const QString ending = path.right(3).trimmed().toUpper();
    if (ending == QLatin1String("WAV")) return Format::Wave;
    if (ending == QLatin1String("MP3")) return Format::Mp3;
    if (ending == QLatin1String("MID")) return Format::Midi;
    return std::nullopt;
}

namespace {

constexpr int kBlockFrames = 1024;
// The worker keeps each track this far ahead of the device, and no further (a long file is not
// decoded into memory all at once).
constexpr int kAheadFrames = kMixRate / 4;
constexpr const char *kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

// WAV and MP3 through libsndfile.
class SndfileSource final : public Source {
public:
    SndfileSource(SNDFILE *file, const SF_INFO &info)
        : file_(file), channels_(info.channels), converter_(std::min(info.channels, 2), info.samplerate),
          buffer_(std::size_t(kBlockFrames) * std::size_t(info.channels))
    {
    }
    ~SndfileSource() override { lib::sndfile().sf_close(file_); }

    bool decodeBlock(std::vector<float> &out) override
    {
        if (done_ || !converter_.ok()) return false;
        const sf_count_t got = lib::sndfile().sf_readf_float(file_, buffer_.data(), kBlockFrames);
        if (got <= 0) {
            done_ = true;
            append(out, converter_.flush());
            return !out.empty();
        }
        // More than two channels: the first two are left and right.
        if (channels_ > 2)
            for (sf_count_t f = 0; f < got; ++f) {
                buffer_[std::size_t(f) * 2] = buffer_[std::size_t(f) * std::size_t(channels_)];
                buffer_[std::size_t(f) * 2 + 1] = buffer_[std::size_t(f) * std::size_t(channels_) + 1];
            }
        append(out, converter_.convert(buffer_.data(), int(got)));
        return true;
    }

private:
    static void append(std::vector<float> &out, const std::vector<float> &more) { out.insert(out.end(), more.begin(), more.end()); }

    SNDFILE *file_;
    int channels_;
    RateConverter converter_;
    std::vector<float> buffer_;
    bool done_ = false;
};

// What the start of the file must look like for its type, so that a file of another kind is turned
// away before libsndfile (and the MP3 decoder under it, which reports on stderr) scans it.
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

} // namespace

// Synthesisers with the SoundFont loaded (loading takes tens of milliseconds), reused from one
// MIDI sound to the next; one per sound playing at a time, since sounds on two slots must stop apart.
class SynthPool {
public:
    ~SynthPool()
    {
        for (fluid_synth_t *s : free_) lib::fluidsynth().delete_fluid_synth(s);
        if (settings_) lib::fluidsynth().delete_fluid_settings(settings_);
    }

    fluid_synth_t *acquire()
    {
        if (!free_.empty()) {
            fluid_synth_t *s = free_.back();
            free_.pop_back();
            return s;
        }
        if (!settings_) {
            // FluidSynth is opened with the first MIDI sound.
            if (!lib::fluidsynth().ok) return nullptr;
            // It writes its warnings to stderr; a missing instrument is not the user's business.
            for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
                lib::fluidsynth().fluid_set_log_function(level, nullptr, nullptr);
            settings_ = lib::fluidsynth().new_fluid_settings();
            if (!settings_) return nullptr;
            lib::fluidsynth().fluid_settings_setnum(settings_, "synth.sample-rate", kMixRate);
            lib::fluidsynth().fluid_settings_setnum(settings_, "synth.gain", 0.6);
            lib::fluidsynth().fluid_settings_setint(settings_, "synth.cpu-cores", 1);
            // The player must follow the rendered samples, not the wall clock.
            lib::fluidsynth().fluid_settings_setstr(settings_, "player.timing-source", "sample");
        }
        fluid_synth_t *s = lib::fluidsynth().new_fluid_synth(settings_);
        if (!s) return nullptr;
        if (lib::fluidsynth().fluid_synth_sfload(s, kSoundFont, 1) == FLUID_FAILED) {
            lib::fluidsynth().delete_fluid_synth(s);
            return nullptr;
        }
        return s;
    }

    void release(fluid_synth_t *s)
    {
        lib::fluidsynth().fluid_synth_system_reset(s);
        free_.push_back(s);
    }

private:
    fluid_settings_t *settings_ = nullptr;
    std::vector<fluid_synth_t *> free_;
};

namespace {

class MidiSource final : public Source {
public:
    MidiSource(SynthPool &pool, QByteArray data) : pool_(pool), data_(std::move(data)) {}
    ~MidiSource() override
    {
        if (player_) {
            lib::fluidsynth().fluid_player_stop(player_);
            lib::fluidsynth().delete_fluid_player(player_);
        }
        if (synth_) pool_.release(synth_);
    }

    bool decodeBlock(std::vector<float> &out) override
    {
        if (!synth_) {
            if (failed_) return false;
            synth_ = pool_.acquire();
            player_ = synth_ ? lib::fluidsynth().new_fluid_player(synth_) : nullptr;
            if (!player_ || lib::fluidsynth().fluid_player_add_mem(player_, data_.constData(), std::size_t(data_.size())) != FLUID_OK
                || lib::fluidsynth().fluid_player_play(player_) != FLUID_OK) {
                failed_ = true;
                return false;
            }
        }
        const std::size_t at = out.size();
        out.resize(at + std::size_t(kBlockFrames) * kMixChannels);
        float *p = out.data() + at;
        lib::fluidsynth().fluid_synth_write_float(synth_, kBlockFrames, p, 0, 2, p, 1, 2);
        // FluidSynth reports its player busy for seconds after the last event, so the ticks decide.
        if (lib::fluidsynth().fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING
            && lib::fluidsynth().fluid_player_get_current_tick(player_) < lib::fluidsynth().fluid_player_get_total_ticks(player_))
            return true;
        // The notes are over: the release and the reverb ring out down to -60 dB, then the sound
        // has ended (a file that held no notes ends without a sample).
        float peak = 0;
        for (std::size_t i = 0; i < std::size_t(kBlockFrames) * kMixChannels; ++i) peak = std::max(peak, std::fabs(p[i]));
        tailFrames_ += kBlockFrames;
        if (peak < 1e-3f || tailFrames_ > 2 * kMixRate) {
            out.resize(at);
            return false;
        }
        return true;
    }

private:
    SynthPool &pool_;
    QByteArray data_;
    fluid_synth_t *synth_ = nullptr;
    fluid_player_t *player_ = nullptr;
    bool failed_ = false;
    int tailFrames_ = 0;
};

} // namespace

Decoder::Decoder() : synths_(std::make_unique<SynthPool>()), thread_([this] { run(); }) {}

Decoder::~Decoder()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::unique_ptr<Source> Decoder::open(Format format, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !looksLike(format, file.peek(12))) return nullptr;
    if (format == Format::Midi) return std::make_unique<MidiSource>(*synths_, file.readAll());
    file.close();
    if (!lib::sndfile().ok) return nullptr;
    SF_INFO info{};
    SNDFILE *sf = lib::sndfile().sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!sf) return nullptr;
    if (info.channels < 1 || info.samplerate <= 0) {
        lib::sndfile().sf_close(sf);
        return nullptr;
    }
    return std::make_unique<SndfileSource>(sf, info);
}

void Decoder::play(std::shared_ptr<Track> track, std::unique_ptr<Source> source)
{
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(Job{std::move(track), std::move(source)});
    }
    wake_.notify_one();
}

void Decoder::run()
{
    std::vector<Job> jobs;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (quit_) break;
            for (Job &j : inbox_) jobs.push_back(std::move(j));
            inbox_.clear();
        }
        bool busy = false;
        for (auto it = jobs.begin(); it != jobs.end();) {
            Track &track = *it->track;
            if (track.isCut()) {
                it = jobs.erase(it);
                continue;
            }
            if (track.bufferedFrames() >= kAheadFrames) {
                ++it;
                continue;
            }
            std::vector<float> block;
            const bool more = it->source->decodeBlock(block);
            track.push(std::move(block));
            busy = true;
            if (!more) {
                track.finish();
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
        if (!busy) {
            std::unique_lock lock(mutex_);
            // Idle, or every track far enough ahead: look again a little later or on a new sound.
            wake_.wait_for(lock, std::chrono::milliseconds(jobs.empty() ? 1000 : 5),
                           [this] { return quit_ || !inbox_.empty(); });
        }
    }
    jobs.clear(); // sources go back to the pool on this thread, before the pool goes
}

} // namespace kz::sound
