#pragma once
// The console's sound player: SndPlay and SndCloseAll on the four slots.
#include "sound/decoder.h"
#include "sound/mixer.h"
#include "sound/soundport.h"

#include <optional>

namespace kz {
class Waits;
}

namespace kz::sound {

// Built in this order (and torn down in reverse, so the device stops pulling before the mixer goes):
//   Mixer mixer;
//   std::unique_ptr<AudioOutput> output = createAudioOutput(mixer);
//   SoundPlayer player(mixer, *output, waits, appinfo::exeBaseName());
class SoundPlayer final : public SoundPort {
public:
    // programBaseName: the executable's name without folder and extension (appinfo::exeBaseName()).
    SoundPlayer(Mixer &mixer, AudioOutput &output, Waits &waits, QString programBaseName);

    void SndPlay(const QString &file, const QString &slot, bool sync, int wait) override;
    void SndCloseAll() override;

    // The slot's device alias: program base name + slot text ("kazamiS1"); empty for an unknown slot.
    QString alias(const QString &slot) const;

    static std::optional<Mixer::Slot> slotOf(const QString &slot);

private:
    void close(Mixer::Slot slot);
    bool playedOut(const Track &track, Track::Clock::time_point started) const;

    Mixer &m_mixer;
    AudioOutput &m_output;
    Waits &m_waits;
    QString m_baseName;
    Decoder m_decoder;
};

} // namespace kz::sound
