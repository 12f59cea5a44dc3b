#pragma once
// kazami-speak: speaks announcement text with the board's own speech engine, writes it to a WAV
// file, or prints the katakana reading, for users who prepare announcement files.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kz::speaktool {

// Exit codes: 0 success, 1 an engine or file error, 2 bad arguments.
struct Streams {
    std::FILE *in = stdin;
    std::FILE *out = stdout;
    std::FILE *err = stderr;
};

// args without the program name.
int run(const QStringList &args, const Streams &io = {});

// A mono 16-bit PCM WAV file.
QByteArray wavFile(const std::vector<std::int16_t> &samples, int rate);

QString usage();

} // namespace kz::speaktool
