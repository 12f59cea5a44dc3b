/*
 * Prints a tab-separated table of the stops in one .hy3 file, with the kana and English that the
 * LCD board shows for them and where the English came from. The command parses its arguments, has
 * the fare file inspected, loads the names CSV beside it, then builds one row per record. Kana
 * missing from the CSV comes from a reading source, either passed in by the caller or a MeCab
 * reader opened on demand. Usage errors and an unusable fare file end the run early, while trouble
 * with the names file is reported and changes just the exit status.
 */
#include "namescli.h"

#include "faretool.h"

#include "lcd/lcdboard.h"
#include "lcd/stopnames.h"
#include "sound/mecabreader.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace kz::faretool {
namespace {

const char *const kProgram = "kazami-fare";

void say(QIODevice &err, const QString &message)
{
    // Both values go into one arg() call, so a "%1" inside a message or file name is kept as text
    // and not filled in.
    err.write(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), message).toUtf8());
}

// Returns the exit code so that a caller can report and leave in one statement.
int usage(QIODevice &err, const QString &message)
{
    say(err, message);
    err.write(QStringLiteral("使い方は「kazami-fare names --help」で確かめてください。\n").toUtf8());
    return ExitUsage;
}

// The names file the board reads for this fare data file: <route>names.csv beside it, the route
// number as the board writes it (no leading zeros).
QString namesFileFor(const QString &hy3)
{
    const QFileInfo info(hy3);
    QString route = info.completeBaseName();
    // The loop below would leave an empty base name counted as a number, hence the test here.
    bool number = !route.isEmpty();
    for (QChar c : route) number = number && c >= u'0' && c <= u'9';
    // Nine digits or fewer convert without overflow: "007" becomes "7" and "000" becomes "0".
    // Longer or non-numeric names are used unchanged.
    if (number && route.size() <= 9) route = QString::number(route.toLongLong());
    return info.dir().filePath(lcd::StopNames::fileName(route));
}

} // namespace

QString namesHelp()
{
    return QStringLiteral(
        "使い方: kazami-fare names 入力.hy3\n"
        "\n"
        "液晶の表示器が系統の各停留所について示す読み（かな）と英語を、停留所の順に標準出力へ\n"
        "タブ区切りで書き出します。乗る前に系統の名前を確かめるためのものです。\n"
        "1行目は見出しで、各行は\n"
        "  番号  停留所名  かな  英語  英語の出所\n"
        "です。英語の出所は「名前ファイル」（隣の Nnames.csv の英語）、「読みから」（読みから作った英語）、\n"
        "「なし」（読みがないため日本語のまま）のどれかです。読みは隣の Nnames.csv のもの、なければ\n"
        "表示器と同じく読み上げの辞書（MeCab）のものです。かなが空なのは停留所名がそのまま読みのときです。\n"
        "\n"
        "Nnames.csv に読めない行があると、その行を使わずに示し、ファイル名と最初の行を標準エラーに示します。\n"
        "\n"
        "終了コード: 0 問題なし、1 .hy3 を読めない・カザミが設定できないファイル・Nnames.csv に読めない行\n"
        "がある・書き出せない、2 使い方の誤り。\n");
}

int namesCommand(const QStringList &args, QIODevice &out, QIODevice &err, ReadingSource readings)
{
    QStringList positional;
    bool optionsDone = false;
    // Arguments are taken left to right, so --help wins over a missing file but not over an
    // unknown option before it. A lone "-" counts as a file name, as does anything after "--".
    for (const QString &a : args) {
        if (!optionsDone && a == QLatin1String("--")) {
            optionsDone = true;
        } else if (!optionsDone && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            out.write(namesHelp().toUtf8());
            return ExitOk;
        } else if (!optionsDone && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usage(err, QStringLiteral("不明なオプション「%1」です。").arg(a));
        } else {
            positional.append(a);
        }
    }
    if (positional.size() != 1) return usage(err, QStringLiteral("names には .hy3 ファイルを1つ指定してください。"));
    const QString hy3 = positional.first();

    const Hy3Report report = inspectHy3(hy3);
    if (!report.opened) {
        // value(0) yields a default Finding when the list is empty, where indexing would be out of
        // range.
        say(err, QStringLiteral("「%1」: %2").arg(hy3, report.findings.value(0).message));
        return ExitBadData;
    }
    if (report.hasErrors()) {
        // Prints all findings, not just the ones that count as errors.
        for (const Finding &f : report.findings) say(err, QStringLiteral("「%1」: %2").arg(hy3, f.message));
        return ExitBadData;
    }
    // From here on a problem is remembered in status and the table is still written.
    int status = ExitOk;

    const QString namesFile = namesFileFor(hy3);
    lcd::StopNames names;
    QString error;
    if (!names.load(namesFile, &error)) {
        say(err, QStringLiteral("%1 表示器と同じく、名前ファイルなしで示します。").arg(error));
        status = ExitBadData;
    }
    if (const QString fault = names.faultMessage(namesFile); !fault.isEmpty()) {
        say(err, fault);
        status = ExitBadData;
    }

    // The board's speech reader, opened when a stop first needs it.
    std::unique_ptr<sound::MecabReader> reader;
    // A null reader can mean "not opened yet" or "failed to open"; this flag tells them apart, so
    // a failure is tried and reported once, not again for every stop.
    bool tried = false;
    if (!readings) {
        // Captures locals by reference, so this function object must not outlive the call.
        readings = [&](const QString &name) {
            if (!tried) {
                tried = true;
                QString why;
                reader = sound::MecabReader::create(&why);
                if (!reader)
                    say(err, QStringLiteral("読み上げの辞書を開けないため、名前ファイルに読みのない停留所の英語は作れません"
                                            "（%1）。").arg(why));
            }
            return reader ? reader->spelledReading(name) : QString();
        };
    }

    QString text = QStringLiteral("番号\t停留所名\tかな\t英語\t英語の出所\n");
    int n = 0;
    for (const FareRecord &r : report.records) {
        ++n;
        const QString &stop = r.StopName;
        QString reading = names.reading(stop);
        // The names file takes precedence. An empty stop name is not looked up, which also avoids
        // opening the dictionary for it.
        if (reading.isEmpty() && !stop.isEmpty()) reading = readings(stop);
        const QString english = lcd::stopNameIn(names, stop, QStringLiteral("en"), [&] { return reading; });
        // A romanised "ja-Latn" entry counts as coming from the names file too, even with no "en"
        // entry.
        const bool fromFile = !names.name(stop, QStringLiteral("en")).isEmpty() || !names.name(stop, QStringLiteral("ja-Latn")).isEmpty();
        // Without a file entry, English equal to the stop name means that no reading could be
        // turned into English and the Japanese was kept.
        const QString origin = fromFile ? QStringLiteral("名前ファイル")
                               : english != stop || stop.isEmpty() ? QStringLiteral("読みから")
                                                                   : QStringLiteral("なし");
        // The number is filled in first, then the four texts in a single arg() call, so a "%3"
        // within a stop name is not replaced by a later column.
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                    .arg(n)
                    .arg(visible(stop), visible(lcd::kanaShown(stop, reading)), visible(english), origin);
    }
    // One write; main's checked standard output tells of a failed one and makes the status 1.
    if (out.write(text.toUtf8()) < 0) return ExitBadData;
    return status;
}

} // namespace kz::faretool
