// The board with the real sound player on SDL's disk driver: what a keypad click hands to the
// device, and a synchronous stepping sound holding the board's change for its length.
#include "tst_boardsound.h"

#include "fakeports.h"
#include "hy3.h"

#include "console/fareoperation.h"
#include "fare/faretable.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "settings/optionvalues.h"
#include "sound/audiooutput.h"
#include "sound/mixer.h"
#include "sound/soundplayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <vector>

using namespace kz;

namespace {

// Writes a mono 16-bit tone of 660 Hz at half amplitude. The length is whole-number arithmetic:
// 120 ms gives 44100 * 120 / 1000 = 5292 samples. With one channel a frame is a sample, so the
// count written can be compared with the vector's size; a short write gives false.
bool writeTone(const QString &path, int ms)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> data(size_t(info.samplerate * ms / 1000));
    for (size_t i = 0; i < data.size(); ++i) data[i] = float(0.5 * std::sin(2 * M_PI * 660.0 * double(i) / 44100.0));
    const bool ok = sf_writef_float(f, data.data(), sf_count_t(data.size())) == sf_count_t(data.size());
    sf_close(f);
    return ok;
}

// The real waits, but the lamp test's three seconds pass at once; the first synchronous wait
// notes what the board shows then.
struct Waits final : kz::Waits {
    EventLoopWaits real;
    std::function<void()> onWaitUntil;
    void repaintPass() override { real.repaintPass(); }
    void blockingWait(int ms) override
    {
        if (ms < 3000) real.blockingWait(ms);
    }
    void blockingWaitUntil(const std::function<bool()> &done) override
    {
        // The hook is taken out before it is called, so it runs once, and a wait started from
        // inside it would not call it again.
        if (onWaitUntil) std::exchange(onWaitUntil, {})();
        real.blockingWaitUntil(done);
    }
};

// Members are built from top to bottom: deviceFile needs dir, and the panel needs the ports above
// it. The output, the player and the operation are pointers because they can be made only after
// the environment is set.
struct SoundBoard {
    QTemporaryDir dir;
    QString deviceFile = dir.filePath(QStringLiteral("device.raw"));
    kztest::RecordingBoxes boxes;
    kztest::FakeDialogs dialogs;
    kztest::RecordingDesktop desktop;
    kztest::RecordingTickets tickets;
    Waits waits;
    FareData fares;
    OptionValues options;
    kztest::SetClock clock;
    Form1 panel{boxes, dialogs, desktop, clock};
    sound::Mixer mixer;
    std::unique_ptr<sound::AudioOutput> output;
    std::unique_ptr<sound::SoundPlayer> player;
    NullTape tape;
    std::unique_ptr<FareOperation> op;

    SoundBoard()
    {
        // SDL's disk driver writes every sample it is handed into a file.
        qputenv("SDL_AUDIODRIVER", "disk");
        // Both variables must be set before the output is created, as SDL looks them up when it
        // starts its audio.
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(deviceFile));
        output = sound::createAudioOutput(mixer);
        player = std::make_unique<sound::SoundPlayer>(mixer, *output, waits, QStringLiteral("kazami"));
        op = std::make_unique<FareOperation>(fares, options, panel, *player, tape, boxes, waits, clock, tickets);
        options.setText2(0, dir.path());
        panel.ResetFareCells();
    }
    ~SoundBoard()
    {
        // Users go before what they use: the operation holds the player, and the player holds the
        // output. The driver is then set to the dummy one for outputs made later in the same
        // process.
        op.reset();
        player.reset();
        output.reset();
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QByteArray deviceBytes() const
    {
        QFile f(deviceFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

void TestBoardSound::keypadClickReachesTheDevice()
{
    SoundBoard b;
    const QString key = b.dir.filePath(QStringLiteral("キー音 1.wav"));
    QVERIFY(writeTone(key, 120));
    b.options.setTxtSelectSound(1, key);
    b.op->keyClick(10);
    // Keeps the event loop running for 400 ms, well past the tone's 120 ms.
    QTest::qWait(400);
    b.player->SndCloseAll();
    b.output.reset(); // the driver closes its file
    const QByteArray raw = b.deviceBytes();
    QVERIFY2(raw.size() > 4096, qPrintable(QString::number(raw.size())));
    // Silence fills the file too, but with zero bytes, so the size alone would not show that the
    // tone arrived. Counting the other bytes does.
    qsizetype loud = 0;
    for (char c : raw) loud += c != 0;
    QVERIFY2(loud > 2000, qPrintable(QString::number(loud)));
}

void TestBoardSound::synchronousSteppingSoundHoldsTheBoard()
{
    SoundBoard b;
    kztest::writeFile(b.dir.filePath(QStringLiteral("3.hy3")), kztest::hy3(kztest::route(3)));
    const QString chime = b.dir.filePath(QStringLiteral("step.wav"));
    QVERIFY(writeTone(chime, 300));
    b.options.setTxtSelectSound(7, chime);
    b.options.setOption6(0, -1); // synchronous
    // The keys go in before SetRoute, which loads the route; the 3 matches the name of the file
    // written above.
    b.op->keyClick(10);
    b.op->keyClick(3);
    b.op->SetRoute(1);
    // A message here would mean that the route did not load, and the comparison below would then
    // say nothing.
    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    const int before = b.panel.Degit(1)->Value().toInt();
    // Stays -1 if the hook is not called, so a step that skips the wait does not pass for one that
    // held the board.
    int shownDuringSound = -1;
    // Set only now, so that a wait during the loading of the route cannot use up the single call.
    b.waits.onWaitUntil = [&] { shownDuringSound = b.panel.Degit(1)->Value().toInt(); };
    QElapsedTimer t;
    t.start();
    b.op->StepData(1);
    const qint64 ms = t.elapsed();
    QCOMPARE(shownDuringSound, before);            // the board waited for the sound
    QVERIFY(b.panel.Degit(1)->Value().toInt() != before); // then changed
    // The tone lasts 300 ms: 20 ms of slack are allowed below, and the wide upper limit allows for
    // a slow machine.
    QVERIFY2(ms >= 280 && ms < 1500, qPrintable(QString::number(ms)));
}
