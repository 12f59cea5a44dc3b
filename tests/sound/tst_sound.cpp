// The sound player, the mixer and the outputs. Sounds are made here, in a temporary folder; the
// mixer is pulled by hand where the samples matter and by a real-time output where time matters.
#include "platform/waits.h"
#include "unreadable.h"
#include "sound/audiooutput.h"
#include "sound/decoder.h"
#include "sound/mixer.h"
#include "sound/soundplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <functional>

using namespace kz;
using namespace kz::sound;
using Slot = Mixer::Slot;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A sine tone of the given length; `alt` switches to a second frequency after `altAfterMs`.
bool writeTone(const QString &path, int ms, double hz, int format, int rate = 48000, int channels = 1,
               double amplitude = 0.5, double altHz = 0, int altAfterMs = 0)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    // Multiplying before dividing keeps short lengths exact: 22050 * 300 / 1000 is 6615 frames.
    // The product is an int, so at 48 kHz a tone has to stay under about 44 seconds.
    const int frames = rate * ms / 1000;
    std::vector<float> data(std::size_t(frames) * std::size_t(channels));
    for (int i = 0; i < frames; ++i) {
        // An altHz of 0 means one frequency throughout. With 48000 and an altAfterMs of 100 the
        // second frequency starts at frame 4800.
        const double f0 = (altHz > 0 && i >= rate * altAfterMs / 1000) ? altHz : hz;
        const float s = float(amplitude * std::sin(2 * kPi * f0 * i / rate));
        // Each channel gets the same sample, so a mix-down to fewer channels can be checked
        // against the same tone.
        for (int c = 0; c < channels; ++c) data[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = s;
    }
    // sf_writef_float counts frames, not samples, so the result compares with frames whatever the
    // channel count. The file is closed before the comparison, so that a short write does not
    // leave it open.
    const sf_count_t written = sf_writef_float(f, data.data(), frames);
    sf_close(f);
    return written == frames;
}

bool writeWav(const QString &path, int ms, double hz, double amplitude = 0.5)
{
    return writeTone(path, ms, hz, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, amplitude);
}

bool canWriteMp3()
{
    // Asks libsndfile whether it could write this format, without creating a file. Builds without
    // an MP3 encoder answer no, and the MP3 tests are then skipped. The rate and channel count are
    // those writeMp3 uses.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    return sf_format_check(&info) != 0;
}

bool writeMp3(const QString &path, int ms, double hz)
{
    return writeTone(path, ms, hz, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1);
}

QByteArray be32(quint32 v)
{
    // Most significant byte first, the order Standard MIDI Files use for chunk lengths: 6 becomes
    // 00 00 00 06.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// A Standard MIDI File, format 0: one note of `ms` at 120 beats a minute, 480 ticks a beat.
bool writeMidi(const QString &path, int ms)
{
    // At 120 beats a minute a beat lasts 500 ms and has 480 ticks, so a note of 1000 ms is 960
    // ticks long.
    const int ticks = ms * 480 / 500;
    QByteArray track;
    // The lengths are given explicitly because the literals hold zero bytes, at which a plain C
    // string would end.
    track += QByteArray("\x00\xC0\x0B", 3); // vibraphone
    track += QByteArray("\x00\x90\x48\x64", 4);
    // delta time as a variable-length number
    QByteArray delta;
    // Seven bits a byte, the lowest group last and the only one without the top bit. For 960 ticks
    // this line puts in 40, then the loop puts 87 before it, which makes 87 40.
    delta.prepend(char(ticks & 0x7F));
    for (int v = ticks >> 7; v > 0; v >>= 7) delta.prepend(char(0x80 | (v & 0x7F)));
    track += delta + QByteArray("\x80\x48\x40", 3);
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    // The track's length goes into its header, so the track must be complete by this line. The 01
    // E0 that ends the file header is the 480 ticks a beat reckoned with above; the two have to
    // change together.
    QByteArray smf = "MThd" + be32(6) + QByteArray("\x00\x00\x00\x01\x01\xE0", 6) + "MTrk" + be32(quint32(track.size())) + track;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(smf) == smf.size();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // With no bytes the open still creates the file and 0 written equals size 0, which is how the
    // empty sound files are made.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Pulled audio, left channel, and what it holds.
struct Pulled {
    std::vector<float> left;

    // Strength of one frequency (Goertzel), as the amplitude of a sine of that frequency.
    double level(double hz, std::size_t from = 0, std::size_t count = SIZE_MAX) const
    {
        // The default count stands for the rest of the samples and is caught first, because adding
        // it to a nonzero from would wrap around. Other ranges are cut at the end of what was
        // pulled.
        const std::size_t end = std::min(left.size(), count == SIZE_MAX ? left.size() : from + count);
        // An empty range, or one that starts past the end, has level 0; this also keeps the
        // division below from dividing by zero.
        if (end <= from) return 0;
        const double w = 2 * kPi * hz / kMixRate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        // One resonator tuned to hz runs over the range with only its last two states kept. That
        // is enough to measure a single frequency without a whole spectrum.
        for (std::size_t i = from; i < end; ++i) {
            const double s = left[i] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        // Rounding can leave the power a little below zero, which the square root must not see.
        // Dividing by half the number of samples gives the amplitude back: a steady tone written
        // at 0.5 measures about 0.5, which is why the tests ask for more than 0.4.
        return 2 * std::sqrt(std::max(0.0, power)) / double(end - from);
    }
    double peak() const
    {
        double p = 0;
        for (float s : left) p = std::max(p, double(std::fabs(s)));
        return p;
    }
    std::size_t firstAudible() const
    {
        // The threshold ignores traces of noise. A sine starts at zero, so its first sample or so
        // is passed over as well. If nothing is audible the result is the number of samples.
        for (std::size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > 1e-3f) return i;
        return left.size();
    }
    std::size_t audibleFrames() const
    {
        // Counts from the first audible sample to the last, with the quiet samples in between.
        // Zero crossings of a tone, or a gap within a sound, therefore do not shorten it.
        std::size_t first = left.size(), last = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > 1e-3f) { first = std::min(first, i); last = i; }
        return first <= last ? last - first + 1 : 0;
    }
};

// Pulls `ms` of audio from the mixer as a device would, giving the decoder time to keep ahead.
Pulled pull(Mixer &mixer, int ms)
{
    Pulled out;
    // A chunk is 10 ms, so a pull of 50 ms makes five render calls; lengths between are rounded up
    // to a whole chunk.
    const int chunk = kMixRate / 100;
    std::vector<float> buf(std::size_t(chunk) * kMixChannels);
    for (int done = 0; done < kMixRate * ms / 1000; done += chunk) {
        // At least 2 ms pass for each 10 ms of audio. That runs up to about five times faster than
        // real time and still leaves the decoder time to refill.
        QThread::msleep(2);
        mixer.render(buf.data(), chunk);
        // The mixer's samples are interleaved, so every second one is the left channel.
        for (int i = 0; i < chunk; ++i) out.left.push_back(buf[std::size_t(i) * 2]);
    }
    return out;
}

// Waits until the slot's decoder has put something in or finished, so that pulling starts on sound.
void settle(Mixer &mixer, Slot slot)
{
    QElapsedTimer t;
    t.start();
    // Gives up silently after two seconds; the checks on the pulled audio that follow are what
    // fail then.
    while (t.elapsed() < 2000) {
        auto tr = mixer.track(slot);
        // An empty slot has nothing to wait for. A tenth of a second buffered is enough to start
        // on, and a sound shorter than that ends the wait by being finished.
        if (!tr || tr->bufferedFrames() > kMixRate / 10 || tr->isFinished()) return;
        QThread::msleep(1);
    }
}

// The device edge for tests that pull by hand: starting it starts nothing.
class ManualOutput final : public AudioOutput {
public:
    // Reports success, so the player goes on as with a working device. The count lets tests see
    // whether a play started the output at all.
    bool start() override { ++starts; return true; }
    QString name() const override { return QStringLiteral("manual"); }
    int starts = 0;
};

// Waits that stand in for the interface thread's: instead of an event loop, the device is pulled
// until the player's condition holds, and every call is noted.
class PullingWaits final : public Waits {
public:
    explicit PullingWaits(Mixer &mixer) : mixer_(mixer) {}
    void repaintPass() override { calls << QStringLiteral("repaint"); }
    // Only noted, not slept, so a test can check the requested wait without spending the time.
    void blockingWait(int ms) override { calls << QStringLiteral("wait %1").arg(ms); }
    void blockingWaitUntil(const std::function<bool()> &done) override
    {
        calls << QStringLiteral("until");
        const int chunk = kMixRate / 100;
        std::vector<float> buf(std::size_t(chunk) * kMixChannels);
        int rounds = 0;
        // The condition is asked before each pull, so nothing more is pulled once it holds. The
        // 3000 rounds of 10 ms cap the wait at 30 seconds of audio.
        while (!done() && rounds++ < 3000) {
            // rounds has already been counted up here, so this runs once, in the fifth round,
            // after 40 ms have been pulled. The callback may call the player again while its first
            // play is still waiting.
            if (duringWait && rounds == 5) duringWait();
            QThread::msleep(1);
            mixer_.render(buf.data(), chunk);
            for (int i = 0; i < chunk; ++i) pulled.left.push_back(buf[std::size_t(i) * 2]);
        }
        // When done() turns true the count is not touched again and stays at 3000 or less. Only
        // running out of rounds raises it to 3001.
        gaveUp = rounds > 3000;
    }

    QStringList calls;
    Pulled pulled;
    bool gaveUp = false;
    std::function<void()> duringWait; // a timer firing in the middle of the wait

private:
    Mixer &mixer_;
};

// The sound files every test class may use.
struct Sounds {
    // The folder and the files in it are deleted with this object, so they last as long as the
    // test class that holds it.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

// ---------------------------------------------------------------------------------------------

class TestFormatOfPath : public QObject {
    Q_OBJECT
private slots:
    void ending_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format"); // -1: not played
        QTest::newRow("wav") << "/a/click.wav" << int(Format::Wave);
        QTest::newRow("Wav mixed case") << "/a/click.Wav" << int(Format::Wave);
        QTest::newRow("WAV") << "/a/CLICK.WAV" << int(Format::Wave);
        QTest::newRow("mp3") << "/a/chime.mp3" << int(Format::Mp3);
        QTest::newRow("Mp3") << "/a/chime.Mp3" << int(Format::Mp3);
        QTest::newRow("mid") << "/a/step.mid" << int(Format::Midi);
        QTest::newRow("MID") << "/a/step.MID" << int(Format::Midi);
        QTest::newRow("wave") << "/a/click.wave" << -1;
        QTest::newRow("midi") << "/a/step.midi" << -1;
        QTest::newRow("no extension") << "/a/click" << -1;
        QTest::newRow("mp4") << "/a/clip.mp4" << -1;
        QTest::newRow("ogg") << "/a/clip.ogg" << -1;
        QTest::newRow("trailing blank") << "/a/click.wav " << -1;
        // Only the last three characters count, dot or not.
        QTest::newRow("no dot") << "/a/clickwav" << int(Format::Wave);
        QTest::newRow("japanese") << "/音/系統設定.wav" << int(Format::Wave);
        // Shorter than the three characters compared, so the check must not reach before the start
        // of the name.
        QTest::newRow("two characters") << "av" << -1;
    }
    void ending()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        const std::optional<Format> got = formatOfPath(path);
        // No format becomes -1, which lets one integer column hold both outcomes.
        QCOMPARE(got ? int(*got) : -1, format);
    }
};

// ---------------------------------------------------------------------------------------------

class TestPlayerSteps : public QObject {
    Q_OBJECT
    Sounds s;
    bool mp3 = false;

private slots:
    void initTestCase()
    {
        QVERIFY(s.dir.isValid());
        // The old sound is at 440 Hz and the new ones at 1000 Hz, so level() can tell which is
        // playing. Three seconds outlast the pulls of a row, so the old tone falls silent only if
        // it was stopped.
        QVERIFY(writeWav(s.path("old.wav"), 3000, 440));        // what the slot played before
        QVERIFY(writeWav(s.path("new.wav"), 1000, 1000));
        // A file of its own, since a case-sensitive file system would not find new.wav under this
        // name.
        QVERIFY(writeWav(s.path("new.Wav"), 1000, 1000));
        QVERIFY(writeWav(s.path("new.wave"), 1000, 1000));      // a good file with a name not played
        QVERIFY(writeMidi(s.path("new.midi"), 1000));
        QVERIFY(writeWav(s.path("newwav"), 1000, 1000));
        QVERIFY(writeWav(s.path("noext"), 1000, 1000));
        QVERIFY(writeMidi(s.path("new.mid"), 1000));
        QVERIFY(writeBytes(s.path("empty.wav"), {}));
        QVERIFY(writeBytes(s.path("empty.mp3"), {}));
        QVERIFY(writeBytes(s.path("empty.mid"), {}));
        // The 30 counts the literal's bytes, zero bytes included; without it the data would end
        // after the first five.
        QVERIFY(writeBytes(s.path("corrupt.wav"), QByteArray("RIFF\x10\x00\x00\x00WAVEfmt junk junk junk", 30)));
        QVERIFY(writeBytes(s.path("corrupt.mp3"), QByteArray(4000, '\x5a')));
        QVERIFY(writeBytes(s.path("corrupt.mid"), QByteArray::fromHex("4d546864 00000006 0000 0001 01e0 4d54726b ffffffff 9090")));
        QVERIFY(writeBytes(s.path("text.mid"), "not a midi file at all"));
        // A folder whose name ends like a sound's: the path exists and the ending is right, but
        // there is no file to play.
        QVERIFY(QDir(s.dir.path()).mkpath("folder.wav"));
        mp3 = canWriteMp3();
        if (mp3) QVERIFY(writeMp3(s.path("new.mp3"), 1000, 1000));
    }

    // Plays the old sound on S1, then the row's file on the row's slot, and listens.
    void earlyReturns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("oldGoesOn");
        QTest::addColumn<bool>("newSounds");
        // The rows show the order of the player's checks. An empty name, a missing file or an
        // unknown slot is refused before the slot is touched; an ending that is not played, or
        // content that cannot be decoded, is found out after the old sound was stopped.
        QTest::newRow("empty name leaves the slot playing") << "" << "S1" << true << false;
        QTest::newRow("missing file leaves the slot playing") << "missing.wav" << "S1" << true << false;
        QTest::newRow("a folder is no file") << "folder.wav" << "S1" << true << false;
        QTest::newRow("unknown slot S5") << "new.wav" << "S5" << true << false;
        // Slot names are compared with their case, unlike the endings of file names.
        QTest::newRow("lower-case slot") << "new.wav" << "s1" << true << false;
        QTest::newRow(".wave stops the slot") << "new.wave" << "S1" << false << false;
        QTest::newRow(".midi stops the slot") << "new.midi" << "S1" << false << false;
        QTest::newRow("no extension stops the slot") << "noext" << "S1" << false << false;
        QTest::newRow("empty wav") << "empty.wav" << "S1" << false << false;
        QTest::newRow("corrupt wav") << "corrupt.wav" << "S1" << false << false;
        QTest::newRow("empty mp3") << "empty.mp3" << "S1" << false << false;
        QTest::newRow("corrupt mp3") << "corrupt.mp3" << "S1" << false << false;
        QTest::newRow("empty mid") << "empty.mid" << "S1" << false << false;
        QTest::newRow("text as mid") << "text.mid" << "S1" << false << false;
        QTest::newRow("corrupt mid") << "corrupt.mid" << "S1" << false << false;
        QTest::newRow(".wav replaces") << "new.wav" << "S1" << false << true;
        QTest::newRow(".Wav replaces") << "new.Wav" << "S1" << false << true;
        QTest::newRow("ending wav without a dot") << "newwav" << "S1" << false << true;
        QTest::newRow(".mid replaces") << "new.mid" << "S1" << false << true;
        QTest::newRow("other slot plays along") << "new.wav" << "S2" << true << true;
    }
    void earlyReturns()
    {
        QFETCH(QString, file);
        QFETCH(QString, slot);
        QFETCH(bool, oldGoesOn);
        QFETCH(bool, newSounds);
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        // The player works over the three objects above it. Declared last, it is destroyed first,
        // while they still exist.
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("old.wav"), QStringLiteral("S1"), false, 0);
        settle(mixer, Slot::S1);
        // The old tone must really be sounding first, or the rows that expect silence would pass
        // without the player stopping anything.
        QVERIFY(pull(mixer, 100).level(440) > 0.4);

        // s.path of an empty name would give the temporary folder itself, so the empty row passes
        // an empty string directly.
        player.SndPlay(file.isEmpty() ? QString() : s.path(file), slot, false, 0);
        // slotOf gives nothing for S5 and s1; there is no track to wait for then.
        if (auto sl = SoundPlayer::slotOf(slot)) settle(mixer, *sl);
        QThread::msleep(50); // a MIDI sound needs its synthesiser first
        if (auto sl = SoundPlayer::slotOf(slot)) settle(mixer, *sl);
        const Pulled after = pull(mixer, 300);
        QCOMPARE(after.level(440) > 0.4, oldGoesOn);
        if (file.endsWith(QLatin1String(".mid")) && newSounds) {
            QVERIFY(after.peak() > 0.01); // an instrument: no pure tone to look for
        } else {
            QCOMPARE(after.level(1000) > 0.4, newSounds);
            // Where neither tone is expected the samples must be zero, so a stopped slot may leave
            // no tail behind.
            if (!oldGoesOn && !newSounds) QCOMPARE(after.peak(), 0.0);
        }
        QVERIFY(waits.calls.isEmpty()); // asynchronous plays never wait
    }

    // A file that cannot be read plays nothing and stops the slot, as a corrupt one does.
    void unreadableFileStopsTheSlot()
    {
        // The sound itself is good and its name is one that plays, so silence can only come from
        // the file not being readable.
        QVERIFY(writeWav(s.path("locked.wav"), 1000, 1000));
        QVERIFY(kztest::makeUnreadable(s.path("locked.wav")));
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("old.wav"), QStringLiteral("S1"), false, 0);
        settle(mixer, Slot::S1);
        QVERIFY(pull(mixer, 100).level(440) > 0.4);
        {
            // Both the play and the settling stay inside this scope, so the file is opened within
            // it whichever of the two steps gets there.
            kztest::NotRoot user;
            QVERIFY(user.ok());
            player.SndPlay(s.path("locked.wav"), QStringLiteral("S1"), false, 0);
            settle(mixer, Slot::S1);
        }
        const Pulled after = pull(mixer, 300);
        QVERIFY(after.level(1000) <= 0.4);
        QVERIFY(after.level(440) <= 0.4);
        QCOMPARE(after.peak(), 0.0);
    }

    void mp3Plays()
    {
        if (!mp3) QSKIP("this libsndfile cannot write MP3");
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("new.mp3"), QStringLiteral("S3"), false, 0);
        settle(mixer, Slot::S3);
        const Pulled p = pull(mixer, 500);
        // Decoded at 44.1 kHz and brought to the mix rate: the tone keeps its pitch.
        QVERIFY2(p.level(1000) > 0.35, qPrintable(QString::number(p.level(1000))));
        // 1088 Hz is where the tone would land if 44.1 kHz samples were played at 48 kHz
        // unchanged: 1000 * 48000 / 44100.
        QVERIFY(p.level(1088) < 0.1);
    }

    void aliases_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("alias");
        QTest::newRow("S1") << "S1" << "kazamiS1";
        QTest::newRow("S4") << "S4" << "kazamiS4";
        QTest::newRow("unknown") << "S5" << "";
    }
    void aliases()
    {
        QFETCH(QString, slot);
        QFETCH(QString, alias);
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        // An alias is the name the player was built with followed by the slot's name; an unknown
        // slot has an empty one.
        QCOMPARE(player.alias(slot), alias);
    }

    // A second click on the same key starts the sound again from its beginning.
    void restartFromTheStart()
    {
        // 1000 Hz for the first 100 ms and 600 Hz from there on, so the frequency tells how far
        // into the sound the player is.
        QVERIFY(writeTone(s.path("twopart.wav"), 1000, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 0.5, 600, 100));
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("twopart.wav"), QStringLiteral("S1"), false, 0);
        settle(mixer, Slot::S1);
        const Pulled first = pull(mixer, 300);
        // The first 4800 frames are the 100 ms before the change; the next check starts at 9600,
        // well after it. Having reached the 600 Hz part matters, because only then can a restart
        // be told from a sound that simply went on.
        QVERIFY(first.level(1000, 0, 4800) > 0.4);
        QVERIFY(first.level(600, 9600) > 0.4);
        player.SndPlay(s.path("twopart.wav"), QStringLiteral("S1"), false, 0);
        settle(mixer, Slot::S1);
        // 50 ms fit inside the 1000 Hz part, so any 600 Hz here would be the first play carrying
        // on.
        const Pulled again = pull(mixer, 50);
        QVERIFY(again.level(1000) > 0.4);
        QVERIFY(again.level(600) < 0.05);
    }

    void pathsWithBlanksAndJapanese_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << "key click.wav";
        QTest::newRow("blanks in the folder") << "my sounds/a b c.wav";
        QTest::newRow("japanese name") << "系統設定時のサウンド.wav";
        QTest::newRow("japanese folder") << "サウンド フォルダ/ピンポン.WAV";
        QTest::newRow("japanese midi") << "送り チャイム.mid";
        QTest::newRow("japanese mp3") << "放送前.mp3";
    }
    void pathsWithBlanksAndJapanese()
    {
        QFETCH(QString, name);
        const QString path = s.path(name);
        // Creates the folders some of the names contain; for a plain name the folder exists
        // already and mkpath still succeeds.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (name.endsWith(QLatin1String(".mid"))) {
            QVERIFY(writeMidi(path, 500));
        } else if (name.endsWith(QLatin1String(".mp3"))) {
            // Skips this row only; the other names are still tested.
            if (!mp3) QSKIP("this libsndfile cannot write MP3");
            QVERIFY(writeMp3(path, 500, 1000));
        } else {
            QVERIFY(writeWav(path, 500, 1000));
        }
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(path, QStringLiteral("S2"), false, 0);
        QThread::msleep(50);
        settle(mixer, Slot::S2);
        // The limit is low because one of the files is a MIDI note, whose loudness depends on the
        // instrument.
        QVERIFY(pull(mixer, 300).peak() > 0.05);
        QCOMPARE(out.starts, 1);
    }

    void closeAllInOrder()
    {
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        // Played in the order S3, S1, S4, S2 so that the order of the cuts is the closing order.
        for (const char *slot : {"S3", "S1", "S4", "S2"}) player.SndPlay(s.path("old.wav"), QString::fromLatin1(slot), false, 0);
        // Holding the tracks here keeps them alive after the slots are closed, so their cut marks
        // can still be read.
        std::vector<std::shared_ptr<Track>> tracks;
        for (Slot sl : {Slot::S1, Slot::S2, Slot::S3, Slot::S4}) {
            settle(mixer, sl);
            tracks.push_back(mixer.track(sl));
            QVERIFY(tracks.back());
        }
        QVERIFY(pull(mixer, 50).peak() > 0.9); // four tones summed, clipped
        player.SndCloseAll();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            QVERIFY(tracks[i]->isCut());
            // The serials must grow from S1 to S4, whatever order the sounds were started in.
            if (i > 0) QVERIFY(tracks[i]->cutSerial() > tracks[i - 1]->cutSerial());
        }
        QCOMPARE(pull(mixer, 50).peak(), 0.0);
    }
};

// ---------------------------------------------------------------------------------------------

class TestSlots : public QObject {
    Q_OBJECT
    Sounds s;

private slots:
    void initTestCase()
    {
        QVERIFY(s.dir.isValid());
        // At 0.3 two tones add up to 0.6, below full scale, so limiting does not blur the levels.
        // The loud pair shares one frequency, so that its crests add up.
        QVERIFY(writeWav(s.path("a.wav"), 2000, 500, 0.3));
        QVERIFY(writeWav(s.path("b.wav"), 2000, 1500, 0.3));
        QVERIFY(writeWav(s.path("loud a.wav"), 2000, 500, 0.9));
        QVERIFY(writeWav(s.path("loud b.wav"), 2000, 500, 0.9));
    }

    void together_data()
    {
        QTest::addColumn<QString>("slotA");
        QTest::addColumn<QString>("slotB");
        QTest::addColumn<bool>("aGoesOn");
        QTest::newRow("same slot: the second cuts the first") << "S1" << "S1" << false;
        QTest::newRow("S2 cuts S2") << "S2" << "S2" << false;
        QTest::newRow("S1 and S2 together") << "S1" << "S2" << true;
        QTest::newRow("stepping S2 and announcement S3") << "S2" << "S3" << true;
        QTest::newRow("S3 and S4 together") << "S3" << "S4" << true;
    }
    void together()
    {
        QFETCH(QString, slotA);
        QFETCH(QString, slotB);
        QFETCH(bool, aGoesOn);
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("a.wav"), slotA, false, 0);
        player.SndPlay(s.path("b.wav"), slotB, false, 0);
        // When both rows name the same slot the second sound is already in it, and both calls wait
        // for that one.
        settle(mixer, *SoundPlayer::slotOf(slotA));
        settle(mixer, *SoundPlayer::slotOf(slotB));
        const Pulled p = pull(mixer, 200);
        QCOMPARE(p.level(500) > 0.25, aGoesOn);
        QVERIFY(p.level(1500) > 0.25);
        // Two tones of 0.3 can reach 0.6 and one alone 0.3; the limits sit just above these sums.
        QVERIFY(p.peak() < (aGoesOn ? 0.61 : 0.31));
        QVERIFY(p.peak() > (aGoesOn ? 0.45 : 0.25)); // summed, not one of them alone
    }

    void summedAndLimited()
    {
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        // The stepping sound, the announcement's sound and the voice, all loud and in phase.
        player.SndPlay(s.path("loud a.wav"), QStringLiteral("S2"), false, 0);
        player.SndPlay(s.path("loud b.wav"), QStringLiteral("S3"), false, 0);
        settle(mixer, Slot::S2);
        settle(mixer, Slot::S3);
        // 200 ms of voice, twice what is pulled below, so it sounds through the whole measurement.
        std::vector<float> voice(kMixRate / 5);
        for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = float(0.9 * std::sin(2 * kPi * 500 * double(i) / kMixRate));
        mixer.voicePush(voice.data(), int(voice.size()), 1, kMixRate);
        const Pulled p = pull(mixer, 100);
        QVERIFY(p.level(500) > 0.9);
        // 2.7 at the crests: turned down as a whole, loud still, never over full scale...
        QVERIFY(p.peak() <= 1.0);
        QVERIFY(p.peak() > 0.9);
        // ...and still a sine: a clamp would hold two thirds of every period at the top, a
        // limiter leaves a few samples of each crest near it.
        std::size_t nearTop = 0;
        for (float v : p.left) nearTop += std::fabs(v) >= 0.999 * p.peak();
        // A sine is within 0.1 % of its peak for about 3 % of its length, well below the eighth
        // allowed here.
        QVERIFY2(nearTop < p.left.size() / 8, qPrintable(QStringLiteral("%1 of %2").arg(nearTop).arg(p.left.size())));
    }

    void voice_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("mono 16 kHz") << 16000 << 1;
        QTest::newRow("mono 22.05 kHz") << 22050 << 1;
        QTest::newRow("stereo 44.1 kHz") << 44100 << 2;
        QTest::newRow("stereo at the mix rate") << 48000 << 2;
    }
    // The speech voice: fed in pieces, brought to the mix rate, played to its end, on both sides.
    void voice()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        Mixer mixer;
        const int frames = rate / 5; // 200 ms
        std::vector<std::int16_t> pcm(std::size_t(frames) * std::size_t(channels));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                pcm[std::size_t(i * channels + c)] = std::int16_t(16000 * std::sin(2 * kPi * 700 * i / rate));
        // Pieces of 1000 frames that do not divide the length evenly: 3200 frames at 16 kHz go in
        // as three of 1000 and one of 200. The joins must not be heard or change the length.
        for (int at = 0; at < frames; at += 1000)
            mixer.voicePush(pcm.data() + std::size_t(at * channels), std::min(1000, frames - at), channels, rate);
        mixer.voiceEnd();
        // Nothing has been pulled yet, so an ended voice still counts as playing; it stops doing
        // so once its last frame has been rendered.
        QVERIFY(mixer.voicePlaying());
        std::vector<float> buf(std::size_t(kMixRate) * kMixChannels); // 1 s
        // A single call asks for one second, five times the voice's length. The voice must end
        // inside the buffer and the rest be filled with silence.
        mixer.render(buf.data(), kMixRate);
        QVERIFY(!mixer.voicePlaying());
        Pulled left, right;
        for (int i = 0; i < kMixRate; ++i) {
            left.left.push_back(buf[std::size_t(i) * 2]);
            right.left.push_back(buf[std::size_t(i) * 2 + 1]);
        }
        // 9600 frames are the voice's 200 ms at the mix rate; the silence after them would pull
        // the level down.
        QVERIFY(left.level(700, 0, 9600) > 0.4);
        QVERIFY(right.level(700, 0, 9600) > 0.4);
        // The slack of 200 frames, about 4 ms, covers the quiet first and last samples and the
        // edges of the rate conversion.
        QVERIFY2(qAbs(int(left.audibleFrames()) - kMixRate / 5) < 200, qPrintable(QString::number(left.audibleFrames())));
    }

    void voiceCutAndSlots()
    {
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("a.wav"), QStringLiteral("S3"), false, 0);
        settle(mixer, Slot::S3);
        // One second at 24 kHz, so the voice is still in the middle of its tone when it is cut
        // after 100 ms.
        std::vector<float> tone(24000);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.3 * std::sin(2 * kPi * 1500 * double(i) / 24000));
        mixer.voicePush(tone.data(), int(tone.size()), 1, 24000);
        const Pulled both = pull(mixer, 100);
        QVERIFY(both.level(500) > 0.25);
        QVERIFY(both.level(1500) > 0.25);
        mixer.voiceCut();
        QVERIFY(!mixer.voicePlaying());
        const Pulled after = pull(mixer, 100);
        QVERIFY(after.level(500) > 0.25);  // the slot is not the voice's business
        QVERIFY(after.level(1500) < 0.01);
        // A push after the cut is a new utterance, from its own start.
        mixer.voicePush(tone.data(), int(tone.size()), 1, 24000);
        QVERIFY(pull(mixer, 100).level(1500) > 0.25);
    }
};

// ---------------------------------------------------------------------------------------------

class TestSync : public QObject {
    Q_OBJECT
    Sounds s;
    bool mp3 = false;

private slots:
    void initTestCase()
    {
        QVERIFY(s.dir.isValid());
        QVERIFY(writeWav(s.path("300.wav"), 300, 800));
        // Another rate and two channels, so the wait for the end is also tested through the rate
        // conversion.
        QVERIFY(writeTone(s.path("300 at 22k.wav"), 300, 800, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2));
        QVERIFY(writeMidi(s.path("500.mid"), 500));
        QVERIFY(writeBytes(s.path("corrupt.wav"), QByteArray(100, 'x')));
        mp3 = canWriteMp3();
        if (mp3) QVERIFY(writeMp3(s.path("300.mp3"), 300, 800));
    }

    // A synchronous play comes back once its last frame has been pulled, then waits `wait`.
    void playsToTheEnd_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("wait");
        QTest::addColumn<int>("minMs"); // audible length
        QTest::addColumn<int>("maxMs");
        QTest::newRow("wav") << "300.wav" << 0 << 290 << 320;
        QTest::newRow("wav resampled") << "300 at 22k.wav" << 0 << 290 << 320;
        QTest::newRow("wav with a wait after") << "300.wav" << 250 << 290 << 320;
        QTest::newRow("mp3") << "300.mp3" << 0 << 270 << 400;
        // The note is held for 500 ms and then fades at the instrument's own pace, hence the wide
        // upper limit.
        QTest::newRow("midi note rings out") << "500.mid" << 0 << 500 << 3500;
    }
    void playsToTheEnd()
    {
        QFETCH(QString, file);
        QFETCH(int, wait);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        if (file.endsWith(QLatin1String(".mp3")) && !mp3) QSKIP("this libsndfile cannot write MP3");
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path(file), QStringLiteral("S2"), true, wait);
        // Exactly one wait for the end and then one for the time asked, in this order; a wait of 0
        // is still requested.
        QCOMPARE(waits.calls, (QStringList{QStringLiteral("until"), QStringLiteral("wait %1").arg(wait)}));
        QVERIFY(!waits.gaveUp);
        auto track = mixer.track(Slot::S2);
        // The track stays in its slot after its end. Being played out and not cut shows that the
        // sound ran to its last frame instead of being stopped.
        QVERIFY(track && track->playedOut() && !track->isCut());
        const double audibleMs = 1000.0 * double(waits.pulled.audibleFrames()) / kMixRate;
        QVERIFY2(audibleMs >= minMs && audibleMs <= maxMs, qPrintable(QString::number(audibleMs)));
        // Nothing of the sound was left behind, and the wait did not run on for long after it
        // (the pulls before the first sound are the decoder starting up: they come faster than real time).
        QCOMPARE(pull(mixer, 30).peak(), 0.0);
        // Counted from the first audible sample up to where the wait ended, which leaves out the
        // silence of the decoder's start. What exceeds the audible length is how late the end was
        // noticed.
        const double pulledMs = 1000.0 * double(waits.pulled.left.size() - waits.pulled.firstAudible()) / kMixRate;
        QVERIFY2(pulledMs - audibleMs < 150, qPrintable(QString::number(pulledMs)));
    }

    // Sample formats, rates and channel counts all come out as the same tone of the same length.
    void waveFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("16-bit mono 48 kHz") << int(SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 48000 << 1;
        QTest::newRow("8-bit mono 11.025 kHz") << int(SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 11025 << 1;
        QTest::newRow("24-bit stereo 44.1 kHz") << int(SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 44100 << 2;
        QTest::newRow("float stereo 22.05 kHz") << int(SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 22050 << 2;
        QTest::newRow("four channels 48 kHz") << int(SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 48000 << 4;
        QTest::newRow("six channels 32 kHz") << int(SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 32000 << 6;
    }
    void waveFormats()
    {
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        // Format, rate and channel count are part of the name, so each row has a file of its own.
        const QString path = s.path(QStringLiteral("format %1 %2 %3.wav").arg(format).arg(rate).arg(channels));
        QVERIFY(writeTone(path, 250, 600, format, rate, channels, 0.5));
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        player.SndPlay(path, QStringLiteral("S1"), true, 0);
        const std::size_t first = waits.pulled.firstAudible();
        // Measures from where the tone begins; 9600 frames are 200 of its 250 ms, so the window
        // ends before the tone does.
        QVERIFY2(waits.pulled.level(600, first, 9600) > 0.4, qPrintable(QString::number(waits.pulled.level(600, first, 9600))));
        const double audibleMs = 1000.0 * double(waits.pulled.audibleFrames()) / kMixRate;
        QVERIFY2(audibleMs > 240 && audibleMs < 260, qPrintable(QString::number(audibleMs)));
    }

    void failureDoesNotWait_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("empty name") << "";
        QTest::newRow("missing") << "none.wav";
        QTest::newRow("not a type played") << "300.wave";
        QTest::newRow("cannot be opened") << "corrupt.wav";
    }
    void failureDoesNotWait()
    {
        QFETCH(QString, file);
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        // Makes the good sound available under an ending that is not played. QFile::copy does not
        // overwrite, so from the second row on it fails and the first copy stays, which is why its
        // result is not checked.
        QFile::copy(s.path("300.wav"), s.path("300.wave"));
        // A wait of 100 is asked for, so a player that waited after a failed play would show up in
        // the calls.
        player.SndPlay(file.isEmpty() ? QString() : s.path(file), QStringLiteral("S2"), true, 100);
        QVERIFY(waits.calls.isEmpty());
        QCOMPARE(out.starts, 0);
    }

    // A timer during the wait plays on the same slot: the first sound is cut, so its wait ends.
    void cutDuringTheWait()
    {
        QVERIFY(writeWav(s.path("long.wav"), 5000, 800));
        Mixer mixer;
        ManualOutput out;
        PullingWaits waits(mixer);
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        // Not synchronous, so the inner play does not start a second wait inside the first.
        waits.duringWait = [&] { player.SndPlay(s.path("300.wav"), QStringLiteral("S2"), false, 0); };
        player.SndPlay(s.path("long.wav"), QStringLiteral("S2"), true, 0);
        QVERIFY(!waits.gaveUp);
        // Under one second was pulled although the file holds five, so it was the cut that ended
        // the wait.
        QVERIFY(waits.pulled.left.size() < std::size_t(kMixRate)); // far short of five seconds
    }

    // A device that stops pulling must not hold the interface thread for good.
    void stalledDeviceEndsTheWait()
    {
        Mixer mixer;
        ManualOutput out; // nobody pulls
        // Real waits this time. The output claims to have started but nobody renders, so the sound
        // cannot be played out and the player has to end the wait by itself.
        EventLoopWaits waits;
        SoundPlayer player(mixer, out, waits, QStringLiteral("kazami"));
        QElapsedTimer t;
        t.start();
        player.SndPlay(s.path("300.wav"), QStringLiteral("S1"), true, 0);
        QVERIFY(t.elapsed() < 3000);
    }
};

// ---------------------------------------------------------------------------------------------

// Real time: the outputs pull on their own and a synchronous sound lasts as long as the sound.
class TestRealTime : public QObject {
    Q_OBJECT
    Sounds s;

    // A silent source that only counts the frames asked of it, to compare an output's pace with
    // the clock. The count is atomic because an output may pull from a thread of its own while the
    // test reads it.
    class CountingSource final : public AudioSource {
    public:
        void render(float *out, int frames) override
        {
            std::fill(out, out + std::size_t(frames) * kMixChannels, 0.0f);
            pulled += frames;
        }
        std::atomic<long> pulled{0};
    };

    static std::unique_ptr<AudioOutput> make(const QString &kind, AudioSource &src)
    {
        if (kind == QLatin1String("sdl")) return createSdlOutput(src);
        if (kind == QLatin1String("null")) return createNullOutput(src);
        // The last two kinds use the same factory; what sets them apart is the driver name that
        // pacing puts into the environment.
        return createAudioOutput(src); // "factory", "no driver"
    }

private slots:
    void initTestCase()
    {
        QVERIFY(s.dir.isValid());
        QVERIFY(writeWav(s.path("300.wav"), 300, 800));
        QVERIFY(writeWav(s.path("click.wav"), 30, 2000));
        QVERIFY(writeWav(s.path("long.wav"), 4000, 440));
    }

    void pacing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("SDL (dummy driver)") << "sdl";
        QTest::newRow("null") << "null";
        QTest::newRow("factory") << "factory";
        QTest::newRow("factory, SDL cannot start") << "no driver";
    }
    void pacing()
    {
        QFETCH(QString, kind);
        const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
        // SDL picks its driver from this variable, so a name that does not exist makes its start
        // fail and the factory has to fall back to the null output. The old value is put back
        // after the start for the rows and tests that follow.
        if (kind == QLatin1String("no driver")) qputenv("SDL_AUDIODRIVER", "no-such-driver");
        CountingSource src;
        auto out = make(kind, src);
        QVERIFY(out->start());
        qputenv("SDL_AUDIODRIVER", driver);
        if (kind == QLatin1String("no driver")) QCOMPARE(out->name(), QStringLiteral("null"));
        QVERIFY(out->start()); // a second start changes nothing
        QElapsedTimer t;
        t.start();
        QThread::msleep(500);
        const double ms = 1000.0 * double(src.pulled.load()) / kMixRate;
        const double elapsed = double(t.elapsed());
        // The output is destroyed before the count is read again, so a count that still grew would
        // mean a pull after the close and a source used too late.
        out.reset(); // closed: pulling stops
        const long frozen = src.pulled.load();
        QThread::msleep(50);
        QCOMPARE(src.pulled.load(), frozen);
        // For 500 ms elapsed this allows 400 to 640 ms of audio; the extra 40 ms leave room for a
        // buffer pulled ahead.
        QVERIFY2(ms > elapsed * 0.8 && ms < elapsed * 1.2 + 40, qPrintable(QStringLiteral("%1 ms in %2 ms").arg(ms).arg(elapsed)));
    }

    void syncLastsTheSound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("wait");
        QTest::newRow("factory (SDL dummy)") << "factory" << 0;
        QTest::newRow("null output") << "null" << 0;
        QTest::newRow("with 200 ms after") << "factory" << 200;
    }
    void syncLastsTheSound()
    {
        QFETCH(QString, kind);
        QFETCH(int, wait);
        Mixer mixer;
        // Declared after the mixer it pulls from, so it is destroyed, and stops pulling, before
        // the mixer goes.
        auto out = make(kind, mixer);
        EventLoopWaits waits;
        SoundPlayer player(mixer, *out, waits, QStringLiteral("kazami"));
        QElapsedTimer t;
        t.start();
        player.SndPlay(s.path("300.wav"), QStringLiteral("S2"), true, wait);
        const qint64 ms = t.elapsed();
        // The lower limit leaves some slack below the 300 ms of the sound, the upper one room for
        // starting the device. With a wait of 200 the play must take from 470 to under 800 ms.
        QVERIFY2(ms >= 270 + wait && ms < 600 + wait, qPrintable(QString::number(ms)));
        QVERIFY(mixer.track(Slot::S2)->playedOut());
    }

    // After a while of silence the device rests (it stops pulling), and the next play wakes it
    // at once; while a sound plays it never rests.
    void deviceRestsWhenSilentAndWakesForTheNextPlay()
    {
        Mixer mixer;
        auto out = createSdlOutput(mixer);
        EventLoopWaits waits;
        SoundPlayer player(mixer, *out, waits, QStringLiteral("kazami"));
        player.SndPlay(s.path("click.wav"), QStringLiteral("S1"), true, 0);
        QElapsedTimer silence; // the silence begins as the sound ends
        silence.start();
        QVERIFY(mixer.track(Slot::S1)->playedOut());
        // Before the first pull there is no time yet; the clock's zero point stands in for it and
        // compares as earlier than a real one.
        auto pulledAt = [&] { return mixer.lastPullAt().value_or(Track::Clock::time_point{}); };
        // Still pulling soon after the sound.
        const auto early = pulledAt();
        QTest::qWait(300);
        QVERIFY(pulledAt() > early);
        // Resting after about two seconds of silence, not before.
        auto last = pulledAt();
        // True when no pull came within 150 ms. Each call moves last on, so repeated calls compare
        // neighbouring moments and not with the start.
        const auto stalled = [&] {
            QTest::qWait(150);
            const auto now = pulledAt();
            const bool still = now == last;
            last = now;
            return still;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stalled(), 8000);
        QVERIFY2(silence.elapsed() >= 1800, qPrintable(QString::number(silence.elapsed())));
        // A longer look, to tell real rest from a short gap between two pulls.
        QTest::qWait(300);
        QCOMPARE(pulledAt(), last);
        // The next play is heard: its first sample reaches the device within a few pulls.
        const auto t0 = Track::Clock::now();
        player.SndPlay(s.path("click.wav"), QStringLiteral("S1"), false, 0);
        auto track = mixer.track(Slot::S1);
        QTRY_VERIFY_WITH_TIMEOUT(track->firstAudibleAt().has_value(), 1000);
        // Measured from before the call to the first audible sample, so waking the device is
        // included in the 100 ms.
        QVERIFY(*track->firstAudibleAt() - t0 < std::chrono::milliseconds(100));
        // A long sound keeps it awake throughout.
        player.SndPlay(s.path("long.wav"), QStringLiteral("S2"), false, 0);
        // Longer than the two seconds after which a silent device rests, while the four-second
        // sound is still playing, also after the further 200 ms.
        QTest::qWait(2800);
        const auto during = pulledAt();
        QTest::qWait(200);
        QVERIFY(pulledAt() > during);
    }

    void asyncReturnsAtOnce()
    {
        Mixer mixer;
        auto out = createAudioOutput(mixer);
        EventLoopWaits waits;
        SoundPlayer player(mixer, *out, waits, QStringLiteral("kazami"));
        QElapsedTimer t;
        t.start();
        player.SndPlay(s.path("300.wav"), QStringLiteral("S1"), false, 0);
        // Well under the 300 ms of the sound, so the call cannot have waited for its end.
        QVERIFY(t.elapsed() < 100);
        auto track = mixer.track(Slot::S1);
        QVERIFY(track && !track->playedOut());
        QTRY_VERIFY_WITH_TIMEOUT(track->playedOut(), 2000);
        // The same clock runs on from before the play, so a sound rushed through faster than real
        // time fails here.
        QVERIFY(t.elapsed() >= 270);
    }
};

#include "tst_tape.h"

int main(int argc, char **argv)
{
    // The waits that run an event loop, and QTest::qWait, need an application object.
    QCoreApplication app(argc, argv);
    int failures = 0;
    // Each test object is a temporary that lives until its run is over, so its sound files are
    // gone before the next class starts. The failures add up to the exit code, which is 0 only if
    // no class had one.
    auto run = [&](QObject &&t) { failures += QTest::qExec(&t, argc, argv); };
    run(TestFormatOfPath{});
    run(TestPlayerSteps{});
    run(TestSlots{});
    run(TestSync{});
    run(TestRealTime{});
    run(TestTapeFile{});
    run(TestTape{});
    run(TestReadingRules{});
    run(TestReading{});
    run(TestRealSpeech{});
    return failures;
}

#include "tst_sound.moc"
