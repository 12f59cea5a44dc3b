// Writes the demo's sounds into the folder named on the command line, all synthesised here:
//   click.wav      the keypad click
//   route-set.mp3  the two-tone chime when a route is set (route-set.wav where libsndfile has no MP3 encoder)
//   step.mid       the chime when the displayed stop steps, as a Standard MIDI File
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

bool writeSound(const std::string &path, int format, int rate, const std::vector<float> &samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "gen_demo_sounds: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const auto frames = sf_count_t(samples.size());
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// A short, dry tick: a decaying 2.4 kHz tone over a burst of noise that dies within 3 ms.
std::vector<float> click(int rate)
{
    std::vector<float> s(std::size_t(rate * 25 / 1000));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1u << 24)) * 2 - 1;
        s[i] = float(0.45 * std::exp(-t / 0.004) * std::sin(2 * kPi * 2400 * t) + 0.25 * std::exp(-t / 0.0008) * n);
    }
    return s;
}

// A struck bell: partials at the ratios of a small bell, the high ones dying first.
void addBell(std::vector<float> &s, int rate, double start, double hz, double amplitude)
{
    static const double ratio[] = {1.0, 2.0, 2.76, 5.4};
    static const double level[] = {1.0, 0.35, 0.25, 0.1};
    static const double decay[] = {0.9, 0.5, 0.35, 0.15};
    const auto from = std::size_t(start * rate);
    for (std::size_t i = from; i < s.size(); ++i) {
        const double t = double(i - from) / rate;
        const double attack = std::min(1.0, t / 0.003);
        double v = 0;
        for (int p = 0; p < 4; ++p) v += level[p] * std::exp(-t / decay[p]) * std::sin(2 * kPi * hz * ratio[p] * t);
        s[i] += float(amplitude * attack * v);
    }
}

std::vector<float> routeSetChime(int rate)
{
    std::vector<float> s(std::size_t(rate * 1.6));
    addBell(s, rate, 0.0, 1318.5, 0.3);  // E6
    addBell(s, rate, 0.35, 1046.5, 0.3); // C6
    // Fade the last 50 ms so the file ends on silence.
    const auto fade = std::size_t(rate / 20);
    for (std::size_t i = 0; i < fade; ++i) s[s.size() - fade + i] *= float(fade - i) / float(fade);
    return s;
}

void be(std::string &out, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
}

void varLength(std::string &out, std::uint32_t v)
{
    std::string bytes(1, char(v & 0x7F));
    for (v >>= 7; v > 0; v >>= 7) bytes.insert(bytes.begin(), char(0x80 | (v & 0x7F)));
    out += bytes;
}

// Format 0, one track, 480 ticks a beat at 120 beats a minute: G5 E5 C5 on the vibraphone.
std::string stepChime()
{
    std::string track;
    const auto event = [&](std::uint32_t delta, std::initializer_list<int> bytes) {
        varLength(track, delta);
        for (int b : bytes) track += char(b);
    };
    event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}); // 500000 us a beat
    event(0, {0xC0, 11});                           // vibraphone
    const int notes[] = {79, 76, 72};
    const std::uint32_t lengths[] = {240, 240, 720};
    for (int i = 0; i < 3; ++i) {
        event(0, {0x90, notes[i], 96});
        event(lengths[i], {0x80, notes[i], 64});
    }
    event(0, {0xFF, 0x2F, 0x00});
    std::string smf = "MThd";
    be(smf, 6, 4);
    be(smf, 0, 2);   // format 0
    be(smf, 1, 2);   // one track
    be(smf, 480, 2); // ticks a beat
    smf += "MTrk";
    be(smf, std::uint32_t(track.size()), 4);
    return smf + track;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_demo_sounds FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = writeSound(dir + "click.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, click(48000));

    SF_INFO mp3{};
    mp3.samplerate = 44100;
    mp3.channels = 1;
    mp3.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (sf_format_check(&mp3)) {
        ok = writeSound(dir + "route-set.mp3", mp3.format, 44100, routeSetChime(44100)) && ok;
    } else {
        std::fprintf(stderr, "gen_demo_sounds: this libsndfile cannot write MP3; the route-set chime is route-set.wav\n");
        ok = writeSound(dir + "route-set.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, routeSetChime(44100)) && ok;
    }

    const std::string midi = stepChime();
    std::ofstream f(dir + "step.mid", std::ios::binary);
    f.write(midi.data(), std::streamsize(midi.size()));
    ok = bool(f) && ok;
    return ok ? 0 : 1;
}
