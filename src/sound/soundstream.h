#pragma once
// An opened sound, decoded block by block on the decoder's worker.
#include <vector>

namespace kz::sound {

// Frames are fed a block at a time, so that a long file is never decoded into memory at once.
inline constexpr int kBlockFrames = 1024;

class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Appends the next frames (interleaved stereo, mix rate) to `out`; false once the sound has ended.
    virtual bool decodeBlock(std::vector<float> &out) = 0;
};

} // namespace kz::sound
