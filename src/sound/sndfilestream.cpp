/*
 * Decodes a sound file block by block through libsndfile and hands the samples to a rate
 * converter. The open function checks the library and the file's header, then gives the handle to
 * a stream object that closes it when destroyed. Each decode call appends converted samples until
 * the file ends, when the converter's remainder is flushed once.
 */
#include "sound/sndfilestream.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"
#include "sound/rateconverter.h"

#include <QFile>

#include <algorithm>

namespace kz::sound {
namespace {

// WAV and MP3 through libsndfile.
class SndfileStream final : public SoundStream {
public:
    SndfileStream(SNDFILE *file, const SF_INFO &info)
        : m_file(file), m_channels(info.channels), m_converter(std::min(info.channels, 2), info.samplerate),
          m_buffer(std::size_t(kBlockFrames) * std::size_t(info.channels))
    {
    }
    ~SndfileStream() override { lib::sndfile().sf_close(m_file); }

    bool decodeBlock(std::vector<float> &out) override
    {
        if (m_done || !m_converter.ok()) return false;
        const sf_count_t got = lib::sndfile().sf_readf_float(m_file, m_buffer.data(), kBlockFrames);
        // A read error ends the stream just as the end of the file does.
        if (got <= 0) {
            m_done = true;
            append(out, m_converter.flush());
            // A flushed tail still counts as a block; the next call returns false through m_done.
            return !out.empty();
        }
        // More than two channels: the first two are left and right.
        if (m_channels > 2)
            for (sf_count_t f = 0; f < got; ++f) {
                // Packing in place works because frames go in ascending order and no target lies
                // past its source: with 6 channels, frame 1 moves from 6 and 7 to 2 and 3.
                m_buffer[std::size_t(f) * 2] = m_buffer[std::size_t(f) * std::size_t(m_channels)];
                m_buffer[std::size_t(f) * 2 + 1] = m_buffer[std::size_t(f) * std::size_t(m_channels) + 1];
            }
        append(out, m_converter.convert(m_buffer.data(), int(got)));
        return true;
    }

private:
    static void append(std::vector<float> &out, const std::vector<float> &more) { out.insert(out.end(), more.begin(), more.end()); }

    SNDFILE *m_file;
    int m_channels;
    RateConverter m_converter;
    std::vector<float> m_buffer;
    bool m_done = false;
};

} // namespace

std::unique_ptr<SoundStream> openSndfileStream(const QString &path)
{
    if (!lib::sndfile().ok) return nullptr;
    // libsndfile wants the format field zero before opening for reading.
    SF_INFO info{};
    SNDFILE *sf = lib::sndfile().sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!sf) return nullptr;
    if (info.channels < 1 || info.samplerate <= 0) {
        // No stream owns the handle yet, so it is closed here.
        lib::sndfile().sf_close(sf);
        return nullptr;
    }
    return std::make_unique<SndfileStream>(sf, info);
}

} // namespace kz::sound
