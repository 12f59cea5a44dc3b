/*
 * Speaks Japanese text by running open_jtalk as a child process, and settles beforehand whether it
 * or espeak-ng is to speak. choose() gathers program, dictionary and voice into a JTalkSetup;
 * synthesize() turns that into a command line with arguments(), writes the text to the process and
 * gives its output to parseWav(). sentences() and speechStart() stand apart: synthesize() neither
 * splits its text nor trims the silence at the start. Nothing is kept between calls, so each
 * search looks at the environment and the disk anew.
 */
#include "sound/openjtalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kz::sound {
namespace {

constexpr const char *kVoiceName = "nitech_jp_atr503_m001.htsvoice";
// Ten minutes of 48 kHz speech: a sentence longer than that is not an announcement.
constexpr qint64 kMaxWavBytes = qint64(48000) * 2 * 600 + 1024;
// A sentence longer than this is cut at a comma: a shorter piece is heard sooner.
constexpr qsizetype kMaxSentence = 250;

// Little-endian and unsigned: the bytes 80 BB 00 00 give 0xBB80, 48000. The caller must have
// checked that `bytes` bytes are there. Without the quint8 cast a byte from 0x80 up could be
// sign-extended and spoil the higher bits.
quint32 le(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i) v |= quint32(quint8(b[at + i])) << (8 * i);
    return v;
}

// The ASCII full stop is not among them, so 3.5 stays in one piece.
bool isSentenceEnd(QChar c)
{
    return c == QChar(0x3002) || c == QChar(0xFF01) || c == QChar(0xFF1F) || c == QLatin1Char('!') || c == QLatin1Char('?')
        || c == QChar(0xFF0E);
}

// Spaces, wide and narrow, serve as commas too: this only picks where an overlong sentence may be
// cut.
bool isComma(QChar c) { return c == QChar(0x3001) || c == QChar(0xFF0C) || c == QLatin1Char(',') || c == QChar(0x3000) || c == QLatin1Char(' '); }

// Whether open_jtalk would find anything to say: kana, kanji, letters or digits.
bool hasSound(const QString &s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// An HTS voice file begins with its [GLOBAL] section.
bool isHtsVoice(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(8) == "[GLOBAL]";
}

} // namespace

QString OpenJTalk::program() { return QStandardPaths::findExecutable(QStringLiteral("open_jtalk")); }

// When the variable is set, its folder is the only one tried: a wrong path gives an empty result,
// not the default dictionary.
QString OpenJTalk::dictionary()
{
    QStringList places;
    const QString env = qEnvironmentVariable("KZ_JTALK_DICTIONARY");
    if (!env.isEmpty()) places << env;
    else places << QStringLiteral("/var/lib/mecab/dic/open-jtalk/naist-jdic");
    for (const QString &p : places)
        if (QFileInfo(p + QStringLiteral("/sys.dic")).isFile()) return p;
    return QString();
}

QString OpenJTalk::bundledVoice()
{
    const QString env = qEnvironmentVariable("KZ_HTS_VOICE");
    if (!env.isEmpty()) return QFileInfo(env).isFile() ? env : QString();
    const QString name = QString::fromLatin1(kVoiceName);
    QStringList places;
    // applicationDirPath() needs an application object; without one only the two compiled-in
    // folders are tried.
    if (QCoreApplication::instance()) {
        const QString here = QCoreApplication::applicationDirPath();
        places << here + QStringLiteral("/../share/kazami/voice/") + name << here + QStringLiteral("/data/voice/") + name;
    }
    // The name is appended as it is, so both macros must end in a slash.
    places << QStringLiteral(KZ_HTS_VOICE_BUILT) + name << QStringLiteral(KZ_HTS_VOICE_INSTALLED) + name;
    for (const QString &p : places)
        if (QFileInfo(p).isFile()) return QFileInfo(p).absoluteFilePath();
    return QString();
}

VoiceChoice OpenJTalk::choose(const VoiceSettings &settings, bool espeakUsable)
{
    VoiceChoice c;
    const QString espeak = QStringLiteral("espeak-ng の日本語の声");
    // Espeak by the user's own choice is no fallback, so that flag stays false even when espeak-ng
    // is unusable.
    if (settings.engine == VoiceEngine::Espeak) {
        c.description = espeakUsable ? QStringLiteral("%1で話します。").arg(espeak)
                                     : QStringLiteral("espeak-ng の日本語の声を使えません。");
        return c;
    }
    c.jtalk.program = program();
    c.jtalk.dictionary = dictionary();
    c.jtalk.voice = settings.htsVoice.isEmpty() ? bundledVoice() : settings.htsVoice;
    QString why;
    // Only the first obstacle is told. The file's existence is tested before its content, since
    // isHtsVoice() is also false for a file it cannot open. Each reason is an unfinished clause,
    // which the sentences below continue with ため.
    if (c.jtalk.program.isEmpty()) why = QStringLiteral("open_jtalk が見つからない");
    else if (c.jtalk.dictionary.isEmpty()) why = QStringLiteral("Open JTalk の辞書（open-jtalk-mecab-naist-jdic）がない");
    else if (!settings.htsVoice.isEmpty() && !QFileInfo(settings.htsVoice).isFile())
        why = QStringLiteral("声のファイル「%1」がない").arg(settings.htsVoice);
    else if (!settings.htsVoice.isEmpty() && !isHtsVoice(settings.htsVoice))
        why = QStringLiteral("「%1」が HTS の声のファイル（.htsvoice）でない").arg(settings.htsVoice);
    else if (c.jtalk.voice.isEmpty())
        why = QStringLiteral("Open JTalk の声（%1）が入っていない").arg(QString::fromLatin1(kVoiceName));
    if (why.isEmpty()) {
        c.engine = VoiceEngine::OpenJTalk;
        c.description = QStringLiteral("Open JTalk（%1）で話します。").arg(QFileInfo(c.jtalk.voice).completeBaseName());
        return c;
    }
    // Emptied so that usable() is false for a setup that was found only in part.
    c.jtalk = {};
    c.fallback = true;
    c.description = espeakUsable ? QStringLiteral("%1ため、%2で話します。").arg(why, espeak)
                                 : QStringLiteral("%1ため Open JTalk で話せず、espeak-ng の日本語の声も使えません。").arg(why);
    return c;
}

QStringList OpenJTalk::arguments(const JTalkSetup &setup, const VoiceSettings &settings)
{
    const VoiceSettings v = settings.clamped();
    // Each value is an argument of its own, so paths with spaces need no quoting. The speed is a
    // percentage: 120 becomes "1.20".
    return {QStringLiteral("-x"), setup.dictionary, QStringLiteral("-m"), setup.voice,
            QStringLiteral("-ow"), QStringLiteral("/dev/stdout"),
            QStringLiteral("-r"), QString::number(v.jtalkSpeed / 100.0, 'f', 2),
            QStringLiteral("-fm"), QString::number(v.jtalkPitch),
            QStringLiteral("-g"), QString::number(v.jtalkVolume)};
}

// Walks the chunks up to the first "data", which must come after "fmt ". `rate` may have been
// changed even when the result is false.
bool OpenJTalk::parseWav(const QByteArray &wav, std::vector<std::int16_t> &samples, int &rate)
{
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return false;
    qsizetype at = 12;
    bool format = false;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const qint64 size = le(wav, at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > wav.size()) return false;
            // PCM, one channel, 16 bits.
            if (le(wav, body, 2) != 1 || le(wav, body + 2, 2) != 1 || le(wav, body + 14, 2) != 16) return false;
            rate = int(le(wav, body + 4, 4));
            if (rate < 8000 || rate > 192000) return false;
            format = true;
        } else if (id == "data") {
            if (!format) return false;
            // A size past the end (a stream whose header was written first) reads what is there.
            const qint64 n = std::min<qint64>(size, wav.size() - body) / 2;
            // With a declared size of 0xFFFFFFFF and 96000 bytes left, n is 48000; an odd last
            // byte is dropped.
            samples.resize(std::size_t(n));
            for (qint64 i = 0; i < n; ++i) samples[std::size_t(i)] = std::int16_t(le(wav, body + 2 * i, 2));
            return true;
        }
        // Chunks are padded to an even length: a body of 5 bytes at 20 puts the next chunk at 26.
        at = body + qsizetype(size) + (size & 1);
    }
    return false;
}

QStringList OpenJTalk::sentences(const QString &text)
{
    QStringList out;
    QString cur;
    auto flush = [&] {
        // A piece without sound is dropped: in "えっ！？" the first mark ends the sentence and the "？"
        // left over vanishes.
        if (hasSound(cur)) out << cur.trimmed();
        cur.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.category() == QChar::Other_Control) {
            flush();
            continue;
        }
        cur += c;
        if (isSentenceEnd(c)) {
            flush();
        } else if (cur.size() >= kMaxSentence) {
            // At the last comma, else here; a surrogate pair stays whole.
            qsizetype cut = cur.size();
            // Only the later half is searched, so that no tiny piece is split off. With the last
            // comma at index 180 of 250 characters, 181 go out and 69 begin the next piece.
            for (qsizetype j = cur.size() - 1; j > kMaxSentence / 2; --j)
                if (isComma(cur[j])) {
                    cut = j + 1;
                    break;
                }
            if (cut == cur.size() && cur.back().isHighSurrogate()) --cut;
            // Copied first, because flush() empties `cur`.
            const QString rest = cur.mid(cut);
            cur.truncate(cut);
            flush();
            cur = rest;
        }
    }
    flush();
    return out;
}

std::size_t OpenJTalk::speechStart(const std::vector<std::int16_t> &samples, int rate)
{
    // Open JTalk begins with a breath's silence (about 0.3 s) of faint noise: cut to 20 ms before the
    // first sample above -50 dBFS.
    constexpr int kLevel = 104;
    const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(int(s)) > kLevel; });
    // Silence throughout: the whole of it counts as lead-in.
    if (first == samples.end()) return samples.size();
    const std::size_t at = std::size_t(first - samples.begin());
    const std::size_t keep = std::size_t(rate / 50);
    // At 48 kHz `keep` is 960: speech at 14400 starts from 13440, speech at 500 from 0, where the
    // unsigned subtraction would wrap.
    return at > keep ? at - keep : 0;
}

// Cancelling returns false and leaves *error untouched, which tells it from a failure. When true
// comes with no samples, `rate` has not been set.
bool OpenJTalk::synthesize(const JTalkSetup &setup, const QString &text, const VoiceSettings &settings,
                           std::vector<std::int16_t> &samples, int &rate, const Cancelled &cancelled, QString *error)
{
    samples.clear();
    if (!hasSound(text)) return true;
    auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    QProcess p;
    // Keeps messages on standard error out of the WAV bytes.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(setup.program, arguments(setup, settings));
    if (!p.waitForStarted(10000)) return fail(QStringLiteral("open_jtalk を起動できません（%1）").arg(p.errorString()));
    QString line = text;
    line.replace(QLatin1Char('\n'), QChar(0x3001));
    p.write(line.toUtf8() + '\n');
    // Marks the end of the input; open_jtalk could otherwise go on waiting for another line.
    p.closeWriteChannel();
    QByteArray wav, err;
    for (;;) {
        // The short wait bounds how late a cancel is noticed.
        const bool done = p.waitForFinished(10);
        wav += p.readAllStandardOutput();
        err += p.readAllStandardError();
        if (err.size() > 4096) err = err.right(4096);
        // waitForFinished() is also false for a process that had already ended, so the state is
        // asked too, or the loop would not end.
        if (done || p.state() == QProcess::NotRunning) break;
        if ((cancelled && cancelled()) || wav.size() > kMaxWavBytes) {
            p.kill();
            p.waitForFinished(5000);
            // Both reasons to stop lead here, but only output past the limit (57,601,024 bytes) is
            // an error to report.
            if (wav.size() > kMaxWavBytes) return fail(QStringLiteral("open_jtalk の声が長すぎます"));
            return false;
        }
    }
    wav += p.readAllStandardOutput();
    // A cancel that came during the last wait still discards the result.
    if (cancelled && cancelled()) return false;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // "No phoneme": nothing in the line that the voice can say.
        if (err.contains("No phoneme")) return true;
        // The last line of the messages is taken as the reason; trimming first keeps a final
        // newline from making it empty.
        const QString why = QString::fromLocal8Bit(err).trimmed().section(QLatin1Char('\n'), -1);
        return fail(QStringLiteral("open_jtalk が失敗しました（%1）").arg(why.isEmpty() ? QStringLiteral("終了コード %1").arg(p.exitCode()) : why));
    }
    if (!parseWav(wav, samples, rate)) return fail(QStringLiteral("open_jtalk の出力が WAV ではありません"));
    return true;
}

} // namespace kz::sound
