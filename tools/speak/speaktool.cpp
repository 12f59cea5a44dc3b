/*
 * Turns sentences from the command line or standard input into a katakana listing, a WAV file or
 * live sound. run() settles the arguments, loads the optional dictionary and gathers the sentences
 * before it creates the reader, and each sentence passes through applyDictionary before it is read
 * or spoken. The listing uses the reader directly; the two sound paths move the reader and the
 * synthesizer into a JapaneseVoice, so neither may be used by name after that. Errors go to the
 * given error stream, and their helpers return the exit status.
 */
#include "speaktool.h"

#include "platform/inputfile.h"
#include "platform/safefile.h"
#include "sound/audiooutput.h"
#include "sound/japanesevoice.h"
#include "sound/mecabreader.h"
#include "sound/mixer.h"
#include "sound/openjtalk.h"
#include "sound/readingrules.h"
#include "sound/tapefile.h"

#include <QStringDecoder>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace kz::speaktool {
namespace {

// The result of fwrite is not looked at here. A failed write stays marked in the stream, where
// outputWritten() finds it.
void print(std::FILE *f, const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
}

// Standard input, a line at a time (UTF-8), bounded.
// The lines of the input; *badLine is set to the first (1-based) that is not UTF-8, 0 when all are.
QStringList readLines(std::FILE *in, int *badLine)
{
    *badLine = 0;
    QStringList lines;
    QByteArray all;
    char buf[4096];
    size_t n;
    // The size is tested after the append, so the buffer can pass the limit by at most one
    // 4096-byte block.
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        all.append(buf, qsizetype(n));
        if (all.size() > sound::kTapeFileMaxBytes) break;
    }
    // Splitting the raw bytes before decoding is sound, because a newline byte never occurs inside
    // a multi-byte UTF-8 character.
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        // A new decoder for each line keeps an error in one line from marking the lines after it,
        // so the number in *badLine is exact.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        lines << utf8.decode(line);
        if (utf8.hasError() && *badLine == 0) *badLine = int(lines.size());
    }
    // Input ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "". Only that last piece goes; blank lines further up stay, and empty input gives an empty
    // list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The file needs no device.
class SilentOutput final : public sound::AudioOutput {
public:
    bool start() override { return true; }
    QString name() const override { return QStringLiteral("none"); }
};

// Appends the lowest bytes of v, least significant first, as WAV headers need: 48000 (0xBB80) in 4
// bytes becomes 80 BB 00 00.
void putLe(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// espeak-ng does not tell every allocation it could not make: under a small address-space limit
// (ulimit -v) it aborts, or cuts its output and reports success. It is not started without room.
bool roomForEspeak(QString *why)
{
    constexpr quint64 kRoom = 96ull << 20;
    struct rlimit rl {};
    // Without a limit, or when it cannot be asked for, there is nothing to measure against and the
    // engine may start.
    if (::getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return true;
    QFile statm(QStringLiteral("/proc/self/statm"));
    quint64 used = 0;
    // The first field of statm is the total virtual size in pages, the same quantity that
    // RLIMIT_AS bounds. If the file cannot be opened, used stays 0 and the whole limit counts as
    // free.
    if (statm.open(QIODevice::ReadOnly)) used = statm.readAll().split(' ').value(0).toULongLong() * quint64(::sysconf(_SC_PAGESIZE));
    // The first comparison keeps the unsigned subtraction from wrapping when usage is at or over
    // the limit. With a limit of 200 MiB and 150 MiB used, 50 MiB is too little, and the message
    // asks for 246 - 200 + 1 = 47 MiB more.
    if (quint64(rl.rlim_cur) > used && quint64(rl.rlim_cur) - used >= kRoom) return true;
    *why = QStringLiteral("メモリの上限（ulimit -v %1 KiB）では espeak-ng の声を作れません（あと %2 MiB 要ります）。")
               .arg(quint64(rl.rlim_cur) >> 10)
               .arg(((used + kRoom - std::min<quint64>(used + kRoom, quint64(rl.rlim_cur))) >> 20) + 1);
    return false;
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "使い方: kazami-speak [--dict 辞書.csv] [--wav 出力.wav] [--reading] [文 ...]\n"
        "\n"
        "カザミの放送と同じ読み方と声で、文を読み上げます。文を省くと標準入力（UTF-8）を1行ずつ読みます。\n"
        "放送用データ（*tp.csv）の文を確かめるのに使います。\n"
        "声は Open JTalk（open_jtalk やその声がなければ espeak-ng）です。\n"
        "\n"
        "オプション:\n"
        "  --dict 辞書.csv  読みの辞書（1行に「語,読み」、読みはかな。放送用データのフォルダーの yomi.csv と同じ形）\n"
        "  --wav 出力.wav   音を出さずに、声を WAV ファイル（16ビット、モノラル）に書きます\n"
        "  --reading        読み（カタカナ）を1行ずつ表示し、声は出しません\n"
        "  --help           この説明を表示します\n"
        "  --               これより後ろは「-」で始まっても文として読みます\n"
        "\n"
        "終了コード:\n"
        "  0  成功\n"
        "  1  読みや声を使えない、辞書を読めない、WAV ファイルを書けない\n"
        "  2  使い方の誤り（不明なオプション、ファイル名のないオプションなど）\n");
}

namespace {

int usageError(const Streams &io, const QString &message)
{
    print(io.err, QStringLiteral("kazami-speak: %1\n使い方は「kazami-speak --help」で確かめてください。\n").arg(message));
    return 2;
}

int failure(const Streams &io, const QString &message)
{
    print(io.err, QStringLiteral("kazami-speak: %1\n").arg(message));
    return 1;
}

// Whether every line went out to standard output (a full disk, a file-size limit or a closed pipe
// is told, status 1, instead of a success with the output cut).
int outputWritten(const Streams &io)
{
    // fflush may succeed although an earlier write failed. Clearing errno first keeps an unrelated
    // old code from being given as the reason; the general wording is used instead.
    errno = 0;
    if (std::fflush(io.out) == 0 && !std::ferror(io.out)) return 0;
    const int e = errno;
    return failure(io, QStringLiteral("標準出力に書き込めません（%1）。").arg(e ? systemReason(e) : QStringLiteral("書き込みの誤り")));
}

} // namespace

// Builds a 44-byte header followed by the samples. Three samples make 6 data bytes, a RIFF size of
// 42 and a file of 50 bytes.
QByteArray wavFile(const std::vector<std::int16_t> &samples, int rate)
{
    const quint32 data = quint32(samples.size() * 2);
    QByteArray b("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 36 for the rest of the header, plus the
    // data.
    putLe(b, 36 + data, 4);
    b += "WAVEfmt ";
    putLe(b, 16, 4);
    putLe(b, 1, 2); // PCM
    putLe(b, 1, 2); // mono
    putLe(b, quint32(rate), 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
    // one 16-bit channel.
    putLe(b, quint32(rate) * 2, 4);
    putLe(b, 2, 2);
    putLe(b, 16, 2);
    b += "data";
    putLe(b, data, 4);
    for (std::int16_t s : samples) putLe(b, quint16(s), 2);
    return b;
}

int run(const QStringList &args, const Streams &io)
{
    QString dictFile, wavOut;
    bool readingOnly = false;
    QStringList texts;
    // Cleared by "--", after which even "--wav" is a sentence.
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QStringLiteral("--")) {
            options = false;
        } else if (options && (a == QStringLiteral("--help") || a == QStringLiteral("-h"))) {
            print(io.out, usage());
            return outputWritten(io);
        } else if (options && (a == QStringLiteral("--dict") || a == QStringLiteral("--wav"))) {
            // The next argument is taken as the file name even when it starts with "-"; only a
            // missing or empty one is refused.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                return usageError(io, QStringLiteral("%1 にはファイル名を続けてください。").arg(a));
            }
            (a == QStringLiteral("--dict") ? dictFile : wavOut) = args[++i];
        } else if (options && a == QStringLiteral("--reading")) {
            readingOnly = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(io, QStringLiteral("不明なオプション「%1」です。").arg(a));
        } else {
            texts << a;
        }
    }
    // Tested after the loop, so the order of the two options does not matter.
    if (readingOnly && !wavOut.isEmpty()) {
        return usageError(io, QStringLiteral("--reading は声を出さないので、--wav とは一緒に使えません。"));
    }

    sound::ReadingDictionary dictionary;
    if (!dictFile.isEmpty()) {
        // Opened without waiting: a pipe or a device in the dictionary's place is refused, not read.
        QByteArray bytes;
        const InputResult in = readInputFile(dictFile, sound::kTapeFileMaxBytes, &bytes);
        if (in.fault == InputFault::TooLarge)
            return failure(io, QStringLiteral("読みの辞書「%1」が 4 MiB を超えています。").arg(dictFile));
        if (!in.ok()) return failure(io, QStringLiteral("読みの辞書「%1」を読めません（%2）。").arg(dictFile, in.reason()));
        dictionary = sound::parseReadingDictionary(bytes);
    }
    // A byte that is not UTF-8 would be read as nothing at all, silently.
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (texts[i].contains(QChar::ReplacementCharacter))
            return usageError(io, QStringLiteral("%1 番目の文に UTF-8 でないバイトがあります。").arg(i + 1));
    // Standard input is read only when no sentence was given, and after the dictionary, so a bad
    // dictionary is told without waiting for input.
    if (texts.isEmpty()) {
        int badLine = 0;
        texts = readLines(io.in, &badLine);
        if (badLine > 0) return failure(io, QStringLiteral("標準入力の %1 行目に UTF-8 でないバイトがあります。").arg(badLine));
    }

    QString error;
    auto reader = sound::MecabReader::create(&error);
    if (!reader) return failure(io, error);
    // The dictionary indexed once for every line, and how its names read 町, 東, 原 and 新田.
    const sound::DictionaryIndex index(dictionary);
    reader->setNameHabits(sound::learnNameHabits(dictionary));
    // Returns before a voice engine is chosen, so readings can be listed where no voice is
    // installed.
    if (readingOnly) {
        for (const QString &t : texts) print(io.out, reader->read(sound::applyDictionary(t, index)) + QLatin1Char('\n'));
        return outputWritten(io);
    }
    // espeak-ng only when it is the voice: Open JTalk runs as a process of its own.
    const sound::VoiceSettings settings;
    std::unique_ptr<sound::Synthesizer> synth;
    // Asked first as if espeak-ng were available, to learn whether it would be picked; only then
    // is its room checked and the synthesizer created. The second call below is told whether one
    // really exists.
    if (sound::OpenJTalk::choose(settings, true).engine == sound::VoiceEngine::Espeak) {
        if (!roomForEspeak(&error)) return failure(io, error);
        synth = sound::Synthesizer::create(&error);
        if (!synth) return failure(io, error);
    }
    const sound::VoiceChoice choice = sound::OpenJTalk::choose(settings, synth != nullptr);
    if (choice.fallback) print(io.err, QStringLiteral("kazami-speak: %1\n").arg(choice.description));

    if (!wavOut.isEmpty()) {
        // Declared before the voice that is given them, so they are destroyed after it.
        sound::Mixer mixer;
        SilentOutput output;
        sound::JapaneseVoice voice(std::move(reader), std::move(synth), mixer, output, settings, QString(), nullptr);
        sound::Rendering all;
        for (const QString &t : texts) {
            sound::Rendering one;
            QString why;
            if (!voice.render(sound::applyDictionary(t, index), settings, one, &why))
                return failure(io, QStringLiteral("「%1」を読み上げられませんでした（%2）。").arg(t, why));
            // The first rendering sets the rate for the whole file, and the pause is counted from
            // it: at 48000 Hz, 12000 zero samples, a quarter of a second.
            if (all.rate == 0) all.rate = one.rate;
            all.samples.insert(all.samples.end(), one.samples.begin(), one.samples.end());
            all.samples.insert(all.samples.end(), size_t(all.rate / 4), 0); // a pause between lines
        }
        // Reached only when every sentence was rendered, so a failure leaves no partial file. With
        // no sentences the rate is still 0, and 48000 stands in for it in the header.
        const WriteResult written = writeFileSafely(wavOut, wavFile(all.samples, all.rate ? all.rate : 48000));
        if (!written) return failure(io, written.message);
        return 0;
    }

    sound::Mixer mixer;
    auto output = sound::createAudioOutput(mixer);
    sound::JapaneseVoice voice(std::move(reader), std::move(synth), mixer, *output, settings, QString(), nullptr);
    for (const QString &t : texts) {
        voice.speak(sound::applyDictionary(t, index));
        // Starts at 1, the value that keeps the loop waiting, so status() is asked at least once.
        // The next sentence is not handed over until this one leaves that state or ten minutes
        // pass on the steady clock, which changes to the system time do not move.
        qint32 status = 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (status == 1 && std::chrono::steady_clock::now() < until) {
            QThread::msleep(10);
            voice.status(status);
        }
        if (status == -1) return failure(io, QStringLiteral("「%1」を読み上げられませんでした。").arg(t));
    }
    return 0;
}

} // namespace kz::speaktool
