#include "sound/soundplayer.h"

#include "platform/waits.h"

#include <QFileInfo>
#include <QThread>

namespace kz::sound {

namespace {
// A device that stops pulling (unplugged, suspended) must not hold the interface thread forever.
constexpr auto kStalled = std::chrono::seconds(1);
}

SoundPlayer::SoundPlayer(Mixer &mixer, AudioOutput &output, Waits &waits, QString programBaseName)
    : m_mixer(mixer), m_output(output), m_waits(waits), m_baseName(std::move(programBaseName))
{
}

std::optional<Mixer::Slot> SoundPlayer::slotOf(const QString &slot)
{
    if (slot == QLatin1String("S1")) return Mixer::Slot::S1;
    if (slot == QLatin1String("S2")) return Mixer::Slot::S2;
    if (slot == QLatin1String("S3")) return Mixer::Slot::S3;
    if (slot == QLatin1String("S4")) return Mixer::Slot::S4;
    return std::nullopt;
}

QString SoundPlayer::alias(const QString &slot) const
{
    return slotOf(slot) ? m_baseName + slot : QString();
}

void SoundPlayer::close(Mixer::Slot slot) { m_mixer.close(slot); }

void SoundPlayer::SndPlay(const QString &file, const QString &slotText, bool sync, int wait)
{
    const std::optional<Mixer::Slot> slot = slotOf(slotText);
    if (!slot) return;
    // 1. Nothing to play.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    // 2. The slot lets go of its sound even when a later step gives up.
    close(*slot);
    // 3. The type comes from the name alone.
    const std::optional<Format> format = formatOfPath(file);
    if (!format) return;
    // 4. Open; a file that cannot be opened ends here, silently.
    std::unique_ptr<SoundStream> stream = m_decoder.open(*format, file);
    if (!stream) return;
    m_output.start();
    std::shared_ptr<Track> track = m_mixer.startTrack(*slot);
    const auto started = Track::Clock::now();
    m_decoder.play(track, std::move(stream));
    if (sync) {
        // 5. Until the last frame has gone to the device; painting goes on, input waits.
        m_waits.blockingWaitUntil([&] { return playedOut(*track, started); });
        m_waits.blockingWait(wait);
    } else {
        // 6. Plays on from the start while the caller goes on.
        QThread::yieldCurrentThread();
    }
}

bool SoundPlayer::playedOut(const Track &track, Track::Clock::time_point started) const
{
    if (track.playedOut()) return true;
    const auto pulled = m_mixer.lastPullAt();
    const auto since = pulled && *pulled > started ? *pulled : started;
    return Track::Clock::now() - since > kStalled;
}

void SoundPlayer::SndCloseAll()
{
    for (Mixer::Slot s : {Mixer::Slot::S1, Mixer::Slot::S2, Mixer::Slot::S3, Mixer::Slot::S4}) close(s);
}

} // namespace kz::sound
