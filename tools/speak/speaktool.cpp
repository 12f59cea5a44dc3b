#include "speaktool.h"

#include "sound/audiooutput.h"
#include "sound/japanesevoice.h"
#include "sound/mixer.h"
#include "sound/reading.h"
#include "sound/tapefile.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <chrono>
#include <vector>

namespace kz::speaktool {
namespace {

void print(std::FILE *f, const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
}

// Standard input, a line at a time (UTF-8), bounded.
QStringList readLines(std::FILE *in)
{
    QStringList lines;
    QByteArray all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        all.append(buf, qsizetype(n));
        if (all.size() > sound::kTapeFileMaxBytes) break;
    }
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        lines << QString::fromUtf8(line);
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void putLe(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "usage: kazami-speak [--dict FILE] [--wav OUT.wav] [--reading] [TEXT ...]\n"
        "  Speaks each TEXT, or each line of standard input when no TEXT is given.\n"
        "  --dict FILE  a reading dictionary (lines of word,reading in kana)\n"
        "  --wav FILE   writes the speech to a WAV file instead of the sound output\n"
        "  --reading    prints the katakana reading of each line and speaks nothing\n");
}

QByteArray wavFile(const std::vector<short> &samples, int rate)
{
    const quint32 data = quint32(samples.size() * 2);
    QByteArray b("RIFF");
    putLe(b, 36 + data, 4);
    b += "WAVEfmt ";
    putLe(b, 16, 4);
    putLe(b, 1, 2); // PCM
    putLe(b, 1, 2); // mono
    putLe(b, quint32(rate), 4);
    putLe(b, quint32(rate) * 2, 4);
    putLe(b, 2, 2);
    putLe(b, 16, 2);
    b += "data";
    putLe(b, data, 4);
    for (short s : samples) putLe(b, quint16(s), 2);
    return b;
}

int run(const QStringList &args, const Streams &io)
{
    QString dictFile, wavOut;
    bool readingOnly = false;
    QStringList texts;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QStringLiteral("--")) {
            options = false;
        } else if (options && (a == QStringLiteral("--help") || a == QStringLiteral("-h"))) {
            print(io.out, usage());
            return 0;
        } else if (options && (a == QStringLiteral("--dict") || a == QStringLiteral("--wav"))) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                print(io.err, QStringLiteral("kazami-speak: %1 needs a file name\n").arg(a) + usage());
                return 2;
            }
            (a == QStringLiteral("--dict") ? dictFile : wavOut) = args[++i];
        } else if (options && a == QStringLiteral("--reading")) {
            readingOnly = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            print(io.err, QStringLiteral("kazami-speak: unknown option %1\n").arg(a) + usage());
            return 2;
        } else {
            texts << a;
        }
    }
    if (readingOnly && !wavOut.isEmpty()) {
        print(io.err, QStringLiteral("kazami-speak: --reading speaks nothing, so it takes no --wav\n") + usage());
        return 2;
    }

    sound::ReadingDictionary dictionary;
    if (!dictFile.isEmpty()) {
        QFile f(dictFile);
        if (!f.open(QIODevice::ReadOnly)) {
            print(io.err, QStringLiteral("kazami-speak: cannot read the dictionary %1: %2\n").arg(dictFile, f.errorString()));
            return 1;
        }
        const QByteArray bytes = f.read(sound::kTapeFileMaxBytes + 1);
        if (bytes.size() > sound::kTapeFileMaxBytes) {
            print(io.err, QStringLiteral("kazami-speak: the dictionary %1 is larger than 4 MiB\n").arg(dictFile));
            return 1;
        }
        dictionary = sound::parseReadingDictionary(bytes);
    }
    if (texts.isEmpty()) texts = readLines(io.in);

    QString error;
    auto reader = sound::Reader::create(&error);
    if (!reader) {
        print(io.err, QStringLiteral("kazami-speak: %1\n").arg(error));
        return 1;
    }
    if (readingOnly) {
        for (const QString &t : texts) print(io.out, reader->read(sound::applyDictionary(t, dictionary)) + QLatin1Char('\n'));
        std::fflush(io.out);
        return 0;
    }
    auto synth = sound::Synthesizer::create(&error);
    if (!synth) {
        print(io.err, QStringLiteral("kazami-speak: %1\n").arg(error));
        return 1;
    }

    if (!wavOut.isEmpty()) {
        std::vector<short> all;
        for (const QString &t : texts) {
            const QString kana = reader->read(sound::applyDictionary(t, dictionary));
            const bool ok = synth->synthesize(kana, {}, [&](const short *s, int n) {
                all.insert(all.end(), s, s + n);
                return all.size() < size_t(synth->sampleRate()) * 3600; // an hour at most
            });
            if (!ok) {
                print(io.err, QStringLiteral("kazami-speak: espeak-ng could not speak \"%1\"\n").arg(t));
                return 1;
            }
            all.insert(all.end(), size_t(synth->sampleRate() / 4), 0); // a pause between lines
        }
        QSaveFile out(wavOut);
        if (!out.open(QIODevice::WriteOnly) || out.write(wavFile(all, synth->sampleRate())) < 0 || !out.commit()) {
            print(io.err, QStringLiteral("kazami-speak: cannot write %1: %2\n").arg(wavOut, out.errorString()));
            return 1;
        }
        return 0;
    }

    sound::Mixer mixer;
    auto output = sound::createAudioOutput(mixer);
    sound::JapaneseVoice voice(std::move(reader), std::move(synth), mixer, *output, {}, QString(), nullptr);
    for (const QString &t : texts) {
        voice.speak(sound::applyDictionary(t, dictionary));
        qint32 status = 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (status == 1 && std::chrono::steady_clock::now() < until) {
            QThread::msleep(10);
            voice.status(status);
        }
        if (status == -1) {
            print(io.err, QStringLiteral("kazami-speak: espeak-ng could not speak \"%1\"\n").arg(t));
            return 1;
        }
    }
    return 0;
}

} // namespace kz::speaktool
