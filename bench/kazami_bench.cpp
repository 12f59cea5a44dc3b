// Latency figures of the sound player, measured on the real output (SDL; its dummy driver when
// SDL_AUDIODRIVER=dummy). Run through scripts/bench.
#include "app/application.h"
#include "benchtable.h"
#include "boardbench.h"

#include <QApplication>

#include "platform/waits.h"
#include "sound/audiooutput.h"
#include "sound/mixer.h"
#include "sound/soundplayer.h"
#include "sound/japanesevoice.h"
#include "sound/mecabreader.h"
#include "sound/readingrules.h"
#include "sound/tape.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <optional>

using namespace kz::sound;
using kz::sound::SpeechEngine;
using Clock = Track::Clock;

namespace {

bool writeTone(const QString &path, int ms, double hz, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    const int frames = rate * ms / 1000;
    std::vector<float> data(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        data[std::size_t(i)] = float(0.5 * std::exp(-6.0 * i / frames) * std::sin(2 * 3.14159265358979 * hz * i / rate));
    const bool ok = sf_writef_float(f, data.data(), frames) == frames;
    sf_close(f);
    return ok;
}

bool writeMidi(const QString &path)
{
    // One quarter note at 120 beats a minute.
    const QByteArray track = QByteArray("\x00\xC0\x0E\x00\x90\x4C\x64\x83\x60\x80\x4C\x40\x00\xFF\x2F\x00", 16);
    QByteArray smf("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x00\x00\x00", 21);
    smf += char(track.size());
    smf += track;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(smf) == smf.size();
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Waits (without an event loop: nothing else runs here) until `get` gives a time, for up to a second.
template <typename Get>
std::optional<Clock::time_point> awaitTime(Get get)
{
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < until) {
        if (auto t = get()) return t;
        QThread::usleep(200);
    }
    return std::nullopt;
}

// From SndPlay to the first sample that is not silence going to the device, as the keypad plays it.
kzbench::Figure startLatency(const QString &name, SoundPlayer &player, Mixer &mixer, const QString &file,
                             const QString &slot, int runs, double goal)
{
    kzbench::Figure fig{name, {}, goal};
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        player.SndPlay(file, slot, false, 0);
        auto track = mixer.track(*SoundPlayer::slotOf(slot));
        if (!track) continue;
        if (auto t = awaitTime([&] { return track->firstAudibleAt(); })) fig.ms.push_back(msBetween(t0, *t));
        awaitTime([&] { return track->playedOutAt(); });
        QThread::msleep(7 + 3 * (i % 5)); // vary where the click falls in the device period
    }
    return fig;
}

// From the last sample of a synchronous sound going to the device to SndPlay's return.
kzbench::Figure syncReturn(const QString &name, SoundPlayer &player, Mixer &mixer, const QString &file, int runs,
                           double goal)
{
    kzbench::Figure fig{name, {}, goal};
    for (int i = 0; i < runs; ++i) {
        player.SndPlay(file, QStringLiteral("S2"), true, 0);
        const auto back = Clock::now();
        auto track = mixer.track(Mixer::Slot::S2);
        if (track && track->playedOutAt() && !track->isCut()) fig.ms.push_back(msBetween(*track->playedOutAt(), back));
        QThread::msleep(3 + 2 * (i % 5));
    }
    return fig;
}

// Creates the engine on the spot: the bench has no interface thread to hand it to.
class NowStarter final : public kz::sound::EngineStarter {
public:
    explicit NowStarter(std::function<std::unique_ptr<SpeechEngine>()> make) : make_(std::move(make)) {}
    void start(Done done) override { done(make_()); }

private:
    std::function<std::unique_ptr<SpeechEngine>()> make_;
};

// From "送り" (TapeNext) to the first speech sample that is not silence going to the device.
kzbench::Figure speechLatency(const QString &name, kz::sound::Tape &tape, Mixer &mixer, const QString &folder,
                              const QString &text, int runs, double goal)
{
    kzbench::Figure fig{name, {}, goal};
    QFile f(folder + QStringLiteral("1tp.csv"));
    if (!f.open(QIODevice::WriteOnly)) return fig;
    f.write(QStringLiteral("\"%1\",0,0\r\n").arg(text).toUtf8());
    f.close();
    for (int i = 0; i < runs; ++i) {
        tape.TapeLoad(folder, QStringLiteral("1"));
        const auto t0 = Clock::now();
        tape.TapeNext();
        std::shared_ptr<Track> track;
        awaitTime([&]() -> std::optional<Clock::time_point> {
            track = mixer.voiceTrack();
            return track ? std::optional<Clock::time_point>(t0) : std::nullopt;
        });
        if (!track) continue;
        if (auto t = awaitTime([&] { return track->firstAudibleAt(); })) fig.ms.push_back(msBetween(t0, *t));
        tape.TapeStop();
        QThread::msleep(7 + 3 * (i % 5));
    }
    return fig;
}

} // namespace

namespace {

// The share of a table's lines (text, a tab, the reading) that the reader reads right.
struct Share {
    int right = 0;
    int all = 0;
    double percent() const { return all ? 100.0 * right / all : 0; }
};

Share readingShare(kz::sound::MecabReader &reader, const QString &file)
{
    Share share;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return share;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (line.startsWith('#') || fields.size() != 2) continue;
        ++share.all;
        const QString got = reader.read(QString::fromUtf8(fields[0]));
        share.right += kz::sound::reading::soundKey(got) == kz::sound::reading::soundKey(QString::fromUtf8(fields[1].trimmed()));
    }
    return share;
}

// The readings' figures: everyday announcements and stop names read without the feed's readings.
bool readingShares(QTextStream &out)
{
    auto reader = kz::sound::MecabReader::create();
    if (!reader) {
        out << "kazami-bench: the reader cannot start\n";
        return false;
    }
    const QString data = QStringLiteral(KZ_READING_DATA);
    const Share said = readingShare(*reader, data + QStringLiteral("/announcements.tsv"));
    const Share stops = readingShare(*reader, data + QStringLiteral("/stops.tsv"));
    const Share places = readingShare(*reader, data + QStringLiteral("/places.tsv"));
    // A feed's stops, half with readings: the rest read alone and with the habits learnt from them.
    int feedAll = 0, feedAlone = 0, feedLearnt = 0;
    {
        QFile f(data + QStringLiteral("/feed.tsv"));
        QList<QPair<QString, QString>> rows;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (!line.startsWith('#') && fields.size() == 2) rows.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1].trimmed())});
            }
        kz::sound::ReadingDictionary known;
        for (qsizetype i = 0; i < rows.size(); i += 2) known.append(rows[i]);
        const auto habits = kz::sound::learnNameHabits(known);
        for (qsizetype i = 1; i < rows.size(); i += 2) {
            ++feedAll;
            const QString want = kz::sound::reading::soundKey(rows[i].second);
            reader->setNameHabits({});
            feedAlone += kz::sound::reading::soundKey(reader->read(rows[i].first)) == want;
            reader->setNameHabits(habits);
            feedLearnt += kz::sound::reading::soundKey(reader->read(rows[i].first)) == want;
        }
        reader->setNameHabits({});
    }
    const bool met = said.all > 0 && stops.all > 0 && said.percent() >= 95 && stops.percent() >= 75 && places.percent() >= 75;
    out << "readings right: everyday announcements " << said.right << "/" << said.all << " ("
        << QString::number(said.percent(), 'f', 1) << " %, goal >= 95 %), stop names without readings "
        << stops.right << "/" << stops.all << " (" << QString::number(stops.percent(), 'f', 1)
        << " %, goal >= 75 %), names of many places " << places.right << "/" << places.all << " ("
        << QString::number(places.percent(), 'f', 1) << " %), with " << kz::sound::MecabReader::readingDictionary()
        << (met ? "" : "  MISSED") << "\n";
    out << "a feed's stops without readings (tests/data/reading/feed.tsv): " << feedAlone << "/" << feedAll
        << " right alone, " << feedLearnt << "/" << feedAll << " with the habits learnt from the other half\n\n";
    return met;
}

// A yomi.csv near the 4 MiB the reader takes (some 110,000 entries and one long line): its index is
// made once off the interface thread; what a step pays is applying it to its line.
void addDictionaryFigures(kzbench::Table &table, int runs)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QByteArray bytes = "長い行," + QByteArray(1 << 20, 'x') + "\n";
    for (int n = 0; bytes.size() < kz::sound::kTapeFileMaxBytes - 64; ++n)
        bytes += QStringLiteral("停留所%1,ていりゅうじょ%1\n").arg(n).toUtf8();
    QFile f(folder + QStringLiteral("yomi.csv"));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return;
    f.close();
    const auto entries = kz::sound::readReadingDictionary(folder + QStringLiteral("yomi.csv"));
    kzbench::Figure index{QStringLiteral("(r) yomi.csv of 4 MiB: read, index, habits (off the interface thread)"), {}, 0};
    kzbench::Figure apply{QStringLiteral("    its index applied to a line (each 送り)"), {}, 5};
    std::optional<kz::sound::DictionaryIndex> built;
    for (int i = 0; i < std::min(runs, 5); ++i) {
        const auto t0 = Clock::now();
        const auto read = kz::sound::readReadingDictionary(folder + QStringLiteral("yomi.csv"));
        built.emplace(read);
        kz::sound::learnNameHabits(read); // as the load does, off the interface thread
        index.ms.push_back(msBetween(t0, Clock::now()));
    }
    const QString line = QStringLiteral("次は、停留所500前です。お降りの方はお知らせください。");
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const QString marked = kz::sound::applyDictionary(line, *built);
        apply.ms.push_back(msBetween(t0, Clock::now()));
        if (!marked.contains(QStringLiteral("《"))) apply.ms.back() = 1e9; // not applied: missed
    }
    kzbench::Figure unindexed{QStringLiteral("    the same line, the dictionary folded and sorted for it"), {}, 0};
    for (int i = 0; i < std::min(runs, 3); ++i) {
        const auto t0 = Clock::now();
        kz::sound::applyDictionary(line, entries);
        unindexed.ms.push_back(msBetween(t0, Clock::now()));
    }
    table.add(index);
    table.add(apply);
    table.add(unindexed);
}

} // namespace

int main(int argc, char **argv)
{
    kz::prepareEnvironment(); // as the program does
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 30;

    QTemporaryDir dir;
    const QString click = dir.filePath(QStringLiteral("click.wav"));
    const QString click44 = dir.filePath(QStringLiteral("click 44k.wav"));
    const QString chime = dir.filePath(QStringLiteral("chime.wav"));
    const QString step = dir.filePath(QStringLiteral("step.mid"));
    if (!dir.isValid() || !writeTone(click, 30, 2000, 48000) || !writeTone(click44, 30, 2000, 44100)
        || !writeTone(chime, 200, 880, 44100) || !writeMidi(step)) {
        out << "kazami-bench: cannot write the test sounds\n";
        return 2;
    }

    // A second argument takes one part alone: "start" (the start figures) or "lcd" (the LCD board's).
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString here = QCoreApplication::applicationDirPath();
    if (!only.isEmpty()) {
        kzbench::Table table;
        if (only == QLatin1String("start"))
            kzbench::addStartFigures(table, here + QStringLiteral("/kazami"), here + QStringLiteral("/kazami-bare-window"), runs);
        else if (only == QLatin1String("lcd"))
            kzbench::addLcdFigures(table, runs);
        else {
            out << "kazami-bench: a part is start or lcd\n";
            return 2;
        }
        return table.print(out) ? 0 : 1;
    }
    kzbench::Table table;
    {
        // The bench's own player and voice, gone before the board is measured.
        Mixer mixer;
        auto output = createAudioOutput(mixer);
        kz::EventLoopWaits waits;
        SoundPlayer player(mixer, *output, waits, QStringLiteral("kazami"));
        // The first play opens the device and loads the SoundFont; the figures are about the plays after.
        player.SndPlay(click, QStringLiteral("S1"), true, 0);
        player.SndPlay(step, QStringLiteral("S3"), true, 0);

        out << "output: " << output->name() << ", " << runs << " runs a figure\n\n";
        table.add(startLatency(QStringLiteral("(a) SndPlay -> first sound out, key click WAV 48 kHz"), player, mixer, click,
                               QStringLiteral("S1"), runs, 30));
        table.add(startLatency(QStringLiteral("    same, WAV 44.1 kHz (resampled)"), player, mixer, click44,
                               QStringLiteral("S1"), runs, 0));
        table.add(startLatency(QStringLiteral("    same, MIDI note"), player, mixer, step, QStringLiteral("S3"), runs, 0));
        table.add(syncReturn(QStringLiteral("(b) last sample out -> synchronous SndPlay returns"), player, mixer, chime, runs, 20));

        // Speech: the engine as the program builds it, minus its thread of creation.
        const auto created = Clock::now();
        auto voice = kz::sound::JapaneseVoice::create(mixer, *output, QString(), nullptr);
        const double createMs = msBetween(created, Clock::now());
        if (voice) {
            kz::sound::JapaneseVoice *raw = voice.get();
            NowStarter starter([&voice]() -> std::unique_ptr<SpeechEngine> { return std::move(voice); });
            kz::sound::Tape tape(player, starter, QStringLiteral("Linux"));
            tape.TapeInit();
            raw->speak(QStringLiteral("はい")); // warms the voice's data up, as the first line of a run would
            QThread::msleep(300);
            const QString folder = dir.path() + QLatin1Char('/');
            // 送り at once after each load: the row is made on the spot (kazami-voice-bench takes the
            // figure with the row made ahead, as while the bus drives).
            table.add(speechLatency(QStringLiteral("(c) 送り at once after the load -> first audible speech, 10 characters"), tape, mixer, folder,
                                    QStringLiteral("次は、市役所前です。"), runs, 0));
            table.add(speechLatency(QStringLiteral("    same, 20 characters"), tape, mixer, folder,
                                    QStringLiteral("次は、本町2丁目です。お降りの方はお知"), runs, 250));
            table.add(speechLatency(QStringLiteral("    same, 60 characters"), tape, mixer, folder,
                                    QStringLiteral("次は、総合運動公園北口前です。お降りの方は、お近くのボタンでお知らせください。"
                                                   "バスが止まるまで、席をお立ちにならないようお願いします。"),
                                    runs, 0));
            out << "speech engine created in " << QString::number(createMs, 'f', 1)
                << " ms (off the interface thread in the program)\n";
        } else {
            out << "kazami-bench: the speech engine cannot start\n";
    }
    player.SndCloseAll();
    }

    const bool readingsMet = readingShares(out);

    kzbench::addStartFigures(table, here + QStringLiteral("/kazami"), here + QStringLiteral("/kazami-bare-window"), runs);
    kzbench::addBoardFigures(table, runs);
    kzbench::addLcdFigures(table, runs);
    kzbench::addFareLoadFigures(table, runs);
    kzbench::addTicketFigures(table, here + QStringLiteral("/demo/kazami.4SP"), runs);
    addDictionaryFigures(table, runs);
    const bool met = table.print(out);
    return met && readingsMet ? 0 : 1;
}
