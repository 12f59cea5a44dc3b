#pragma once
// WAV and MP3 through libsndfile, converted to the mix rate.
#include "sound/soundstream.h"

#include <QString>

#include <memory>

namespace kz::sound {

// Null when libsndfile is missing or cannot open the file as a sound.
std::unique_ptr<SoundStream> openSndfileStream(const QString &path);

} // namespace kz::sound
