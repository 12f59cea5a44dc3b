// The voice: the pitch range of each engine on five fixed sentences (F0 by autocorrelation over the
// voiced frames), and "送り" to the first audible speech sample with Open JTalk, the first of a
// session included. Run through scripts/bench.
#include "benchtable.h"

#include "sound/audiooutput.h"
#include "sound/japanesevoice.h"
#include "sound/mixer.h"
#include "sound/openjtalk.h"
#include "sound/soundport.h"
#include "sound/tape.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

using namespace kz::sound;
using Clock = Track::Clock;

namespace {

const QStringList kSentences{
    QStringLiteral("次は、本町2丁目です。"),
    QStringLiteral("お降りの方はお知らせください。"),
    QStringLiteral("バスが止まるまで、席をお立ちにならないようお願いします。"),
    QStringLiteral("次は、総合運動公園北口前です。"),
    QStringLiteral("発車します。ご注意ください。"),
};

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

template <typename Get>
std::optional<Clock::time_point> awaitTime(Get get, int seconds)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (auto t = get()) return t;
        QThread::usleep(200);
    }
    return std::nullopt;
}

// F0 of each voiced frame (40 ms, every 10 ms) by normalised autocorrelation at about 16 kHz, 60 to
// 400 Hz; a frame is voiced when it is loud enough and its best lag correlates above 0.7. The
// shortest lag within 90 % of the best keeps octave errors out.
std::vector<double> pitchTrack(const std::vector<std::int16_t> &samples, int rate)
{
    const int step = std::max(1, rate / 16000);
    std::vector<double> x;
    for (std::size_t i = 0; i + std::size_t(step) <= samples.size(); i += std::size_t(step)) {
        double s = 0;
        for (int k = 0; k < step; ++k) s += samples[i + std::size_t(k)];
        x.push_back(s / step);
    }
    const int r = rate / step;
    const int frame = r * 40 / 1000, hop = r / 100, minLag = r / 400, maxLag = r / 60;
    std::vector<double> f0;
    for (std::size_t at = 0; at + std::size_t(frame + maxLag) < x.size(); at += std::size_t(hop)) {
        double energy = 0;
        for (int n = 0; n < frame; ++n) energy += x[at + std::size_t(n)] * x[at + std::size_t(n)];
        if (std::sqrt(energy / frame) < 500) continue;
        std::vector<double> corr(std::size_t(maxLag + 1), 0);
        double best = 0;
        for (int lag = minLag; lag <= maxLag; ++lag) {
            double xy = 0, yy = 0;
            for (int n = 0; n < frame; ++n) {
                const double a = x[at + std::size_t(n)], b = x[at + std::size_t(n + lag)];
                xy += a * b;
                yy += b * b;
            }
            corr[std::size_t(lag)] = yy > 0 ? xy / std::sqrt(energy * yy) : 0;
            best = std::max(best, corr[std::size_t(lag)]);
        }
        if (best < 0.7) continue;
        for (int lag = minLag + 1; lag < maxLag; ++lag) {
            const double c = corr[std::size_t(lag)];
            if (c >= 0.9 * best && c >= corr[std::size_t(lag - 1)] && c >= corr[std::size_t(lag + 1)]) {
                f0.push_back(double(r) / lag);
                break;
            }
        }
    }
    // A three-frame median keeps single-frame jumps out.
    std::vector<double> smooth;
    for (std::size_t i = 1; i + 1 < f0.size(); ++i) {
        double a[3] = {f0[i - 1], f0[i], f0[i + 1]};
        std::sort(a, a + 3);
        smooth.push_back(a[1]);
    }
    return smooth;
}

// The range in semitones between the 5th and the 95th percentile of the voiced frames' F0.
double semitoneRange(const std::vector<double> &f0, double *median)
{
    if (f0.size() < 5) return 0;
    *median = kzbench::quantile(f0, 0.5);
    return 12.0 * std::log2(kzbench::quantile(f0, 0.95) / kzbench::quantile(f0, 0.05));
}

// Hands the engine over at once: the bench has no interface thread.
class NowStarter final : public EngineStarter {
public:
    explicit NowStarter(std::function<std::unique_ptr<SpeechEngine>()> make) : m_make(std::move(make)) {}
    void start(Done done) override { done(m_make()); }

private:
    std::function<std::unique_ptr<SpeechEngine>()> m_make;
};

// Open JTalk's accent phrases for a text, as its trace labels them: each phrase's morae and accent
// position ("4_1"), in order.
QStringList accentPhrases(const JTalkSetup &setup, const QString &text)
{
    QStringList args = OpenJTalk::arguments(setup, {});
    args[args.indexOf(QStringLiteral("-ow")) + 1] = QStringLiteral("/dev/null");
    args << QStringLiteral("-ot") << QStringLiteral("/dev/stdout");
    QProcess p;
    p.start(setup.program, args);
    p.write(text.toUtf8() + '\n');
    p.closeWriteChannel();
    p.waitForFinished(60000);
    QStringList phrases;
    bool labels = false;
    QString last;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith('[')) labels = line.startsWith("[Output label]");
        if (!labels) continue;
        const qsizetype f = line.indexOf("/F:");
        if (f < 0) continue;
        const QString field = QString::fromLatin1(line.mid(f + 3, line.indexOf('#', f) - f - 3));
        if (field == QStringLiteral("xx_xx")) {
            last.clear();
            continue;
        }
        if (field != last) phrases << field;
        last = field;
    }
    return phrases;
}

// How many of `a`'s items `b` has in the same order (the longest common subsequence).
int kept(const QStringList &a, const QStringList &b)
{
    std::vector<std::vector<int>> t(std::size_t(a.size() + 1), std::vector<int>(std::size_t(b.size() + 1), 0));
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j)
            t[std::size_t(i)][std::size_t(j)] = a[i - 1] == b[j - 1] ? t[std::size_t(i - 1)][std::size_t(j - 1)] + 1
                                                                      : std::max(t[std::size_t(i - 1)][std::size_t(j)], t[std::size_t(i)][std::size_t(j - 1)]);
    return t[std::size_t(a.size())][std::size_t(b.size())];
}

// Sentences whose readings Open JTalk's dictionary gets right and ours agree with: given to Open
// JTalk as they are, they keep every accent phrase, where the same in katakana keeps few.
const QStringList kAccentSentences{
    QStringLiteral("次は、市役所前です。"),
    QStringLiteral("お忘れ物のないようご注意ください。"),
    QStringLiteral("お手回り品にご注意ください。"),
    QStringLiteral("整理券をお取りください。"),
    QStringLiteral("運賃は後払いです。"),
    QStringLiteral("次は、中央病院です。"),
    QStringLiteral("危ないですから、席にお座りください。"),
    QStringLiteral("終点です。ご乗車ありがとうございました。"),
    QStringLiteral("車内では携帯電話をマナーモードにしてください。"),
    QStringLiteral("次、止まります。"),
};

// Sentences where our reading and Open JTalk's differ in some words: the phrases of the other words
// are the ones that can be kept.
const QStringList kDifferingSentences{
    QStringLiteral("次は、本町2丁目です。お降りの方はお知らせください。"),
    QStringLiteral("1日乗車券をご利用ください。"),
    QStringLiteral("お降りの際は、足元にご注意ください。"),
    QStringLiteral("次は、東町三丁目です。"),
    QStringLiteral("運賃は、お降りの際にお支払いください。"),
};

class NoSound final : public kz::SoundPort {
public:
    void SndPlay(const QString &, const QString &, bool, int) override {}
    void SndCloseAll() override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    bool met = true;

    Mixer mixer;
    auto output = createAudioOutput(mixer);
    out << "voice: output " << output->name() << "\n";

    // Pitch range of each engine.
    {
        auto voice = JapaneseVoice::create(mixer, *output, QString(), nullptr);
        if (!voice) {
            out << "kazami-voice-bench: the speech engine cannot start\n";
            return 2;
        }
        VoiceSettings jtalk, espeak;
        espeak.engine = VoiceEngine::Espeak;
        const bool haveJTalk = voice->choice(jtalk).engine == VoiceEngine::OpenJTalk;
        out << "\npitch range (semitones, F0 5th..95th percentile of voiced frames; median F0 in Hz)\n";
        out << QStringLiteral("%1  %2  %3\n").arg(QStringLiteral("sentence"), -34).arg(QStringLiteral("espeak-ng"), 16).arg(QStringLiteral("Open JTalk (goal >= 6)"), 24);
        for (const QString &s : kSentences) {
            QString cells[2];
            for (int e = 0; e < 2; ++e) {
                if (e == 1 && !haveJTalk) {
                    cells[e] = QStringLiteral("(not installed)");
                    met = false;
                    continue;
                }
                Rendering r;
                QString why;
                if (!voice->render(s, e == 0 ? espeak : jtalk, r, &why)) {
                    cells[e] = QStringLiteral("failed: ") + why;
                    met = false;
                    continue;
                }
                double median = 0;
                const double range = semitoneRange(pitchTrack(r.samples, r.rate), &median);
                cells[e] = QStringLiteral("%1 (%2 Hz)").arg(range, 0, 'f', 1).arg(median, 0, 'f', 0);
                if (e == 1 && range < 6) {
                    cells[e] += QStringLiteral(" MISSED");
                    met = false;
                }
            }
            out << QStringLiteral("%1  %2  %3\n").arg(s, -34).arg(cells[0], 16).arg(cells[1], 24);
        }
        out.flush();
        if (!haveJTalk) {
            out << "Open JTalk or its voice is missing: no Open JTalk figures\n";
            return 1;
        }

        // The accent kept: Open JTalk's own accent phrases of each text against those of the text it
        // is given (our reading where its own differs), and of the text wholly in katakana.
        const JTalkSetup setup = voice->choice(jtalk).jtalk;
        out << "\naccent phrases kept (morae and accent as Open JTalk gives the original text, in order)\n";
        for (const QStringList *set : {&kAccentSentences, &kDifferingSentences}) {
            int all = 0, mixedKept = 0, kanaKept = 0, sentencesWhole = 0, differing = 0;
            for (const QString &s : *set) {
                QString reading;
                const QString given = voice->jtalkText(s, &reading);
                if (given != s) ++differing;
                const QStringList own = accentPhrases(setup, s);
                const int m = kept(own, accentPhrases(setup, given));
                all += int(own.size());
                mixedKept += m;
                kanaKept += kept(own, accentPhrases(setup, reading));
                if (m == own.size()) ++sentencesWhole;
                else if (qEnvironmentVariableIsSet("KZ_BENCH_VERBOSE"))
                    out << "  " << s << " -> " << given << ": " << own.join(QLatin1Char(' ')) << " / "
                        << accentPhrases(setup, given).join(QLatin1Char(' ')) << "\n";
            }
            out << QStringLiteral("  %1 sentences (%2 given with some words ours), %3 phrases: the text given %4 % (%5 sentences whole), "
                                  "the text wholly in katakana %6 %\n")
                       .arg(set->size())
                       .arg(differing)
                       .arg(all)
                       .arg(all ? 100.0 * mixedKept / all : 0, 0, 'f', 0)
                       .arg(sentencesWhole)
                       .arg(all ? 100.0 * kanaKept / all : 0, 0, 'f', 0);
        }
        out.flush();
    }

    // 送り to the first audible sample, Open JTalk: each run a new engine, as at the start of a
    // session. The first 送り comes once the first row is made or after 3 s (the route setting's lamp
    // test is 3 s), the next ones likewise while the bus drives.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        QFile f(folder + QStringLiteral("1tp.csv"));
        if (!f.open(QIODevice::WriteOnly)) return 2;
        for (const QString &s : kSentences) f.write(QStringLiteral("\"%1\",0,0\r\n").arg(s).toUtf8());
    }
    kzbench::Figure first{QStringLiteral("送り -> first audible speech, Open JTalk, first of a session"), {}, 250};
    kzbench::Figure next{QStringLiteral("    same, the rows after it"), {}, 250};
    kzbench::Figure spot{QStringLiteral("    same, 送り at once after the route is loaded (made on the spot)"), {}, 0};
    NoSound sound;
    for (int i = 0; i < runs; ++i) {
        JapaneseVoice *raw = nullptr;
        NowStarter starter([&]() -> std::unique_ptr<SpeechEngine> {
            auto v = JapaneseVoice::create(mixer, *output, QString(), nullptr);
            raw = v.get();
            return v;
        });
        Tape tape(sound, starter, QStringLiteral("Linux"));
        tape.TapeInit();
        tape.TapeLoad(folder, QStringLiteral("1"));
        if (!raw) return 2;
        const bool atOnce = i % 3 == 2; // every third run does not wait
        for (int row = 0; row < kSentences.size(); ++row) {
            if (!atOnce || row > 0) {
                const auto until = Clock::now() + std::chrono::seconds(3);
                while (!raw->isPrepared(kSentences[row]) && Clock::now() < until) QThread::msleep(5);
            }
            const auto t0 = Clock::now();
            tape.TapeNext();
            std::shared_ptr<Track> track;
            awaitTime([&]() -> std::optional<Clock::time_point> {
                track = mixer.voiceTrack();
                return track && !track->isCut() ? std::optional<Clock::time_point>(t0) : std::nullopt;
            }, 10);
            if (!track) break;
            if (auto t = awaitTime([&] { return track->firstAudibleAt(); }, 10)) {
                (atOnce && row == 0 ? spot : row == 0 ? first : next).ms.push_back(msBetween(t0, *t));
            }
            if (row >= 2) break; // three rows a run are enough
            QThread::msleep(100);
        }
        tape.TapeStop();
        QThread::msleep(20);
    }
    kzbench::Table table;
    table.add(first);
    table.add(next);
    table.add(spot);
    out << "\n";
    met = table.print(out) && met;
    return met ? 0 : 1;
}
