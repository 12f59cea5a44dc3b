// The kazami-fare command line.
#include "faretool.h"
#include "chartcli.h"
#include "namescli.h"

#include "fare/fullfaretable.h"
#include "platform/inputfile.h"
#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kz::faretool {
namespace {

// Runs the kazami-fare commands and turns their results into messages and exit codes. run() guards
// runCommand(), which picks the command, answers requests for help, and checks options, the number
// of files and whether the output is the input before it calls the function that does the work.
// That function reads and checks its data before it writes. Messages here mostly pass through one
// Io object, whose usage() and fail() print and return the matching exit code.
constexpr int kMaxShownErrors = 30;
// A table given with --fares must repeat these columns exactly; fares for tickets from 41 on are
// what it adds.
constexpr int kBoardFares = 40; // the .hy3's fare columns

const char *const kProgram = "kazami-fare";

// Lists the commands that runCommand() takes. A new command needs a line here, a topic under help
// and a place in the message for an empty command line.
QString generalHelp()
{
    return QStringLiteral(
        "使い方: kazami-fare <コマンド> [引数...]\n"
        "\n"
        "カザミの運賃データファイル（.hy3）を CSV から作り、CSV に書き出し、調べます。\n"
        "\n"
        "コマンド:\n"
        "  import-csv [--fares 運賃表.csv] 入力.csv 出力.hy3\n"
        "      CSV から運賃データファイルを作ります（--fares: 整理券41以降も含む運賃表も）\n"
        "  export-csv [--force] 入力.hy3 [出力.csv]\n"
        "      運賃データファイルを CSV（UTF-8）に書き出します（出力を省くと標準出力へ）\n"
        "  check 入力.hy3\n"
        "      カザミと同じ読み方でファイルを調べます\n"
        "  import-gtfs [--date YYYYMMDD] [--force] [--charts] フィード 出力フォルダー\n"
        "      GTFS-JP のフィードから系統ごとの運賃データと放送用データを作ります\n"
        "  chart [--paper A4|A3] [--title 題] [--night|--child] 入力.hy3 出力.pdf|.svg|.png\n"
        "      系統の運賃表（三角表）を描きます\n"
        "  names 入力.hy3\n"
        "      液晶の表示器が各停留所に示す読みと英語をタブ区切りで示します（乗る前の確かめに）\n"
        "\n"
        "各コマンドの説明: kazami-fare <コマンド> --help\n"
        "\n"
        "終了コード:\n"
        "  0  成功（check では問題のないファイル）\n"
        "  1  データの誤り、または入力ファイルを読めない・出力ファイルを書けない\n"
        "  2  使い方の誤り（不明なコマンドやオプション、引数の数の誤り）\n");
}

QString importHelp()
{
    return QStringLiteral(
        "使い方: kazami-fare import-csv [--fares 運賃表.csv] 入力.csv 出力.hy3\n"
        "\n"
        "CSV から運賃データファイル（.hy3）を作ります。\n"
        "\n"
        "CSV は1行が1停留所で、停留所の順に並べます。項目は\n"
        "  停留所名, 整理券番号, 列1, 列2, ..., 列150\n"
        "の順です（列1〜40 は運賃表示の1〜40コマ目で、0 は運賃のないコマ、盤では空白。-1 は「-1」と\n"
        "表示されます。どちらも各コマの既定の設定で、盤のコマをダブルクリックすると -1 を「0」と\n"
        "表示するなどの設定を選べます）。足りない後ろの列は 0 です。\n"
        "数値は -32768〜32767 の整数です。2番目の項目が数値でない最初の行は見出しとして読み飛ばします。\n"
        "引用符「\"」で囲めば、停留所名にコンマや引用符（\"\" と書きます）を入れられます。\n"
        "文字コードは UTF-8（BOM の有無は問いません）かコードページ932（Shift_JIS）で、自動で判定します。\n"
        "停留所は2件以上、301件までです。\n"
        "\n"
        "誤りがあると、その行と項目をすべて示し、出力ファイルは作らず、既にあるファイルも変えません。\n"
        "停留所が301件を超えると、302件目の行で読むのをやめて取り込みません。\n"
        "出力に入力の CSV そのもの（別の書き方のパスやリンクを含む）は指定できません。\n"
        "\n"
        "  --fares 運賃表.csv  整理券のすべての運賃表（1行目: 停留所,停留所名,1,2,...、各行: 停留所の番号、\n"
        "                     停留所名、整理券1からの運賃。空欄は運賃なし）を調べ、出力の隣に N.hy3 なら\n"
        "                     Nfares.csv として書きます。LCD の盤はそこから整理券41以降の運賃も示します。\n"
        "                     停留所の数は CSV と同じで、整理券1〜40の運賃は CSV の列1〜40と同じでなければ\n"
        "                     なりません。\n");
}

// The rule for --force told here is the test for writable in exportCsv(); the two have to change
// together.
QString exportHelp()
{
    return QStringLiteral(
        "使い方: kazami-fare export-csv [--force] 入力.hy3 [出力.csv]\n"
        "\n"
        "運賃データファイルを CSV（UTF-8、見出し行つき）に書き出します。出力ファイルを省くと標準出力に\n"
        "書き出します。書き出した CSV を import-csv で取り込むと、元と同じバイト列のファイルに戻ります。\n"
        "\n"
        "check が問題を示すファイルは書き出しません。ただし --force を付けると、すべての停留所が読めるファイル\n"
        "（停留所名の一部が読めない、余分なデータがある、停留所が1件だけなど）は、カザミが読むとおりの内容で\n"
        "書き出します。そのときは元と同じバイト列には戻りません。\n"
        "出力に入力の .hy3 そのもの（別の書き方のパスやリンクを含む）は指定できません。\n");
}

QString checkHelp()
{
    return QStringLiteral(
        "使い方: kazami-fare check 入力.hy3\n"
        "\n"
        "カザミと同じ読み方で運賃データファイルを読み、停留所数と各停留所（番号、整理券番号、停留所名）、\n"
        "見つかった問題を示します。\n"
        "\n"
        "エラー: カザミがこのファイルの系統を設定できないもの（停留所数が0・負・1件、301件を超える、\n"
        "        ファイルが途中で終わっている）\n"
        "警告:   カザミは読み込めるが正しくないもの（停留所名に読めないバイトがある、別の符号の文字がある、\n"
        "        最後の停留所のあとに余分なデータがある）\n"
        "\n"
        "問題がなければ終了コード 0、エラーか警告があれば 1 です。\n");
}

QString gtfsHelp()
{
    return QStringLiteral(
        "使い方: kazami-fare import-gtfs フィード 出力フォルダー [--date YYYYMMDD] [--force] [--charts]\n"
        "\n"
        "GTFS-JP（標準的なバス情報フォーマット）のフィード（フォルダーか zip）を読み、出力フォルダーに\n"
        "  N.hy3        系統ごとの運賃データファイル（同じ停留所を同じ順にたどる便をまとめて1系統）\n"
        "  Ntp.csv      その放送用データ（「次は、〇〇です。」、読みがあればルビつき、送りで表示も進む）\n"
        "  Nnames.csv   LCD の盤のための停留所名の読みとほかの言語での名前\n"
        "  Nfares.csv   停留所が40を超える系統の、整理券41以降も含むすべての運賃（LCD の盤が使います）\n"
        "  readings.csv 停留所名とその読み（読み上げの辞書）\n"
        "  routes.csv   作った系統の一覧（系統番号、路線、行先、始発・終着、停留所数、便、備考）\n"
        "を書き込みます。N は系統番号で、数字だけの路線略称がその系統だけのものならその番号、\n"
        "ほかは空いている番号を 1 から順に付けます。\n"
        "j 番目の停留所が整理券 j を出し、各停留所の列 k（1〜40）は整理券 k からその停留所までの運賃です。\n"
        "\n"
        "  --date YYYYMMDD  その日に運行する便だけを使います\n"
        "  --force          出力フォルダーに既にあるファイルを上書きします（ないときは何も書き込みません）\n"
        "  --charts         系統ごとの運賃表 Nchart.pdf も書きます（整理券はすべて、kazami-fare chart と同じ表）\n"
        "\n"
        "フィードに誤りがあると、ファイル名:行:項目 で示し、何も書き込みません。\n");
}

// Keeps references to the caller's two devices, so it must not outlive them. Text goes out as
// UTF-8.
class Io {
public:
    Io(QIODevice &out, QIODevice &err) : m_out(out), m_err(err) {}
    void out(const QString &s) { m_out.write(s.toUtf8()); }
    // For bytes that already have their encoding, such as a finished CSV, which must reach the
    // output unchanged.
    void outBytes(const QByteArray &b) { m_out.write(b); }
    void err(const QString &s) { m_err.write(s.toUtf8()); }
    // Points to the help of the command if one is given, otherwise to the general help. Returns
    // ExitUsage, so the caller can return the call itself.
    int usage(const QString &message, const QString &command = QString())
    {
        err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), message));
        const QString helpCommand = command.isEmpty() ? QStringLiteral("kazami-fare --help")
                                                      : QStringLiteral("kazami-fare %1 --help").arg(command);
        err(QStringLiteral("使い方は「%1」で確かめてください。\n").arg(helpCommand));
        return ExitUsage;
    }
    // For trouble with data or files rather than with the arguments. Callers that return bool,
    // such as openInput(), use the message and drop the code.
    int fail(const QString &message)
    {
        err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), message));
        return ExitBadData;
    }

private:
    QIODevice &m_out;
    QIODevice &m_err;
};

// Splits a command's arguments into options and positional arguments ("--" ends the options).
struct Parsed {
    // Kept as typed, dashes included, so a caller compares whole strings such as --force.
    QStringList options;
    QStringList positional;
};

// Knows no option with a value; such a value would land among the positional arguments. For
// --force -- -a.hy3 b.csv the options are --force and the positional ones are -a.hy3 and b.csv. A
// lone - is positional.
Parsed parseArgs(const QStringList &args)
{
    Parsed p;
    bool optionsDone = false;
    for (const QString &a : args) {
        if (!optionsDone && a == QLatin1String("--")) {
            optionsDone = true;
        } else if (!optionsDone && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            p.options.append(a);
        } else {
            p.positional.append(a);
        }
    }
    return p;
}

// The output names the input file itself: the same path, another path to it (.., a symbolic link) or a
// hard link to it. Writing there would replace the user's input with the result.
bool sameFile(const QString &input, const QString &output)
{
    const QFileInfo in(input);
    const QFileInfo out(output);
    // An output that does not exist yet cannot be the input. The check also keeps two missing
    // files from comparing equal, since both would have an empty canonical path.
    if (!in.exists() || !out.exists()) return false;
    // The canonical path has .. and symbolic links resolved, so different spellings of one file
    // meet here.
    if (in.canonicalFilePath() == out.canonicalFilePath()) return true;
#ifdef Q_OS_UNIX
    // Hard links have different canonical paths but share device and inode, so those two numbers
    // are compared.
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(input).constData(), &a) == 0 && ::stat(QFile::encodeName(output).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
    return false;
}

QString sameFileMessage(const QString &input, const QString &output)
{
    // Both names are filled in by one call, so a percent sign in the first path is not taken for
    // the place of the second.
    return QStringLiteral("出力ファイル「%1」は入力ファイル「%2」と同じファイルです。入力ファイルを上書きしないよう、"
                          "別の出力ファイルを指定してください。")
        .arg(output, input);
}

// On true the file is left open for the caller. On false the reason has been printed already, so
// the caller only has to return ExitBadData.
bool openInput(Io &io, const QString &path, QFile *f)
{
    const InputResult opened = openInputFile(path, *f);
    switch (opened.fault) {
    case InputFault::None: return true;
    case InputFault::Missing: io.fail(QStringLiteral("入力ファイル「%1」が見つかりません。").arg(path)); break;
    case InputFault::Folder: io.fail(QStringLiteral("「%1」はフォルダーです。").arg(path)); break;
    default: io.fail(QStringLiteral("入力ファイル「%1」を読めません（%2）。").arg(path, opened.reason())); break;
    }
    return false;
}

// The whole fare table given with --fares, checked against the stops it goes with.
bool checkedFullTable(Io &io, const QString &path, const QList<Stop> &stops, fare::FullFareTable *table)
{
    // One string collects the trouble from load() and from the checks below. As long as it is
    // empty the table is good, and the first problem found is the one told.
    QString error;
    bool exists = false;
    *table = fare::FullFareTable::load(path, &error, &exists);
    // The order matters: a missing file first, then a table that is empty without a reason, then
    // one with a reason, and the stop counts only for a table that was read.
    if (!exists) error = QStringLiteral("運賃表「%1」が見つかりません。").arg(path);
    else if (table->isEmpty() && error.isEmpty()) error = QStringLiteral("運賃表「%1」を読めません。").arg(path);
    else if (table->isEmpty()) error = QStringLiteral("運賃表を取り込めません。%1").arg(error);
    else if (table->stopCount() != stops.size())
        error = QStringLiteral("運賃表「%1」の停留所は%2件で、CSV の%3件と違います。").arg(path).arg(table->stopCount()).arg(stops.size());
    // Runs only while there is no error, so the stop counts are known to be equal and stops[n - 1]
    // is in range. Stops and tickets count from 1, the lists from 0: ticket 1 at stop 2 is
    // compared with stops[1].columns[0]. Tickets above 40 are not compared. The break leaves the
    // inner loop, and the condition then ends the outer one.
    for (int n = 1; error.isEmpty() && n <= table->stopCount(); ++n)
        for (int k = 1; k <= std::min(table->ticketCount(), kBoardFares); ++k)
            if (table->fare(k, n) != stops[n - 1].columns[std::size_t(k - 1)]) {
                error = QStringLiteral("運賃表「%1」の停留所%2、整理券%3の運賃 %4 が CSV の列%3の %5 と違います。")
                            .arg(path).arg(n).arg(k).arg(table->fare(k, n)).arg(stops[n - 1].columns[std::size_t(k - 1)]);
                break;
            }
    if (error.isEmpty()) return true;
    io.fail(error);
    return false;
}

// Reads and encodes the CSV, checks the fare table if one is named, and only then writes. A
// mistake in either input therefore leaves the files on disk as they were.
int importCsv(Io &io, const QString &in, const QString &out, const QString &faresPath = QString())
{
    QFile file;
    if (!openInput(io, in, &file)) return ExitBadData;
    const CsvImport result = readFareCsv(file);
    if (!result.ok()) {
        io.err(QStringLiteral("%1: 「%2」を取り込めません（誤り%3件）。\n")
                   .arg(QLatin1String(kProgram), in)
                   .arg(result.errors.size()));
        // A long list is cut for the reader: of 45 errors 30 are printed and the line after them
        // says that 15 more exist.
        const qsizetype shown = std::min<qsizetype>(result.errors.size(), kMaxShownErrors);
        for (qsizetype i = 0; i < shown; ++i)
            io.err(QStringLiteral("  %1\n").arg(result.errors.at(i).toString()));
        if (result.errors.size() > shown)
            io.err(QStringLiteral("  ……ほかに誤りが%1件あります。\n").arg(result.errors.size() - shown));
        io.err(QStringLiteral("「%1」は作成も変更もしていません。\n").arg(out));
        return ExitBadData;
    }
    QString refused;
    const QByteArray hy3 = encodeHy3(result.stops, &refused);
    // Empty bytes mean that the stops were refused, with the reason in refused. They must not be
    // written, or an existing file would be replaced by an empty one.
    if (hy3.isEmpty()) return io.fail(QStringLiteral("「%1」を作れません: %2").arg(out, refused));
    // Worked out even without --fares, because the end of the function looks for an older table at
    // this place.
    const QString beside = fare::FullFareTable::pathBeside(out);
    fare::FullFareTable table;
    // An empty path means that --fares was not given. The table is checked against the stops just
    // read, before either output is touched.
    if (!faresPath.isEmpty()) {
        if (!checkedFullTable(io, faresPath, result.stops, &table)) {
            io.err(QStringLiteral("「%1」は作成も変更もしていません。\n").arg(out));
            return ExitBadData;
        }
        // The table first: the board uses it only beside a .hy3 of as many stops.
        if (const WriteResult w = writeFileSafely(beside, table.toCsv()); !w) return io.fail(w.message);
    }
    if (const WriteResult w = writeFileSafely(out, hy3); !w) {
        // The table went to disk before the .hy3, so when this second write fails the user is told
        // that the table has already changed.
        if (!faresPath.isEmpty()) io.err(QStringLiteral("%1: 運賃表「%2」は書き込みました。\n").arg(QLatin1String(kProgram), beside));
        return io.fail(w.message);
    }
    // An older table beside the output may belong to another route. It is not deleted or changed,
    // only pointed out, since the code cannot tell whose it is.
    if (faresPath.isEmpty() && QFileInfo::exists(beside))
        io.err(QStringLiteral("%1: 隣の運賃表「%2」は変えていません。この系統のものでなければ --fares で作り直すか消してください。\n")
                   .arg(QLatin1String(kProgram), beside));
    else if (!faresPath.isEmpty())
        io.out(QStringLiteral("「%1」に整理券%2までの運賃表を書き込みました。\n").arg(beside).arg(table.ticketCount()));
    // The closing message names the encoding that was detected and says if the first line was
    // skipped, so a wrong guess about either can be noticed.
    QString note = result.encoding;
    if (result.headerSkipped) note += QStringLiteral("、1行目は見出しとして読み飛ばしました");
    io.out(QStringLiteral("「%1」に停留所%2件を書き込みました（%3）。\n").arg(out).arg(result.stops.size()).arg(note));
    return ExitOk;
}

QString findingText(const Finding &f)
{
    return (f.severity == Finding::Error ? QStringLiteral("エラー: ") : QStringLiteral("警告: ")) + f.message;
}

int exportCsv(Io &io, const QString &in, const QString &out, bool force)
{
    const Hy3Report report = inspectHy3(in);
    // value(0) gives an empty finding if the list has none, so the message can be built in either
    // case.
    if (!report.opened) return io.fail(QStringLiteral("「%1」: %2").arg(in, report.findings.value(0).message));
    // With errors, the export needs --force and every record readable. With warnings alone --force
    // is enough, and a clean file needs nothing. For example, a file with a single stop is an
    // error but has its record, so --force writes it; one cut off in the middle stays refused.
    const bool writable = report.hasErrors() ? force && report.recordsComplete() : force || report.clean();
    if (!writable) {
        io.err(QStringLiteral("%1: 「%2」を書き出しません。\n").arg(QLatin1String(kProgram), in));
        for (const Finding &f : report.findings) io.err(QStringLiteral("  %1\n").arg(findingText(f)));
        // Suggests --force only where it would help. If the records are complete and this point is
        // reached, the option was not given.
        if (report.recordsComplete())
            io.err(QStringLiteral("CSV から作り直しても元と同じファイルには戻りません。カザミが読むとおりの内容で"
                                  "書き出すには --force を付けてください。\n"));
        return ExitBadData;
    }
    // The findings of a file that is exported anyway go to the error output, so they cannot mix
    // with a CSV sent to standard output.
    for (const Finding &f : report.findings) io.err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), findingText(f)));
    const QByteArray csv = fareCsv(report.records);
    // No output name means standard output. The function returns without a success message there,
    // as that line would become part of the CSV.
    if (out.isEmpty()) {
        io.outBytes(csv);
        return ExitOk;
    }
    if (const WriteResult w = writeFileSafely(out, csv); !w) return io.fail(w.message);
    io.out(QStringLiteral("「%1」に停留所%2件を書き出しました。\n").arg(out).arg(report.records.size()));
    return ExitOk;
}

// Prints the whole report to standard output, findings included, since they are the result asked
// for and not a failure of the command.
int check(Io &io, const QString &in)
{
    const Hy3Report report = inspectHy3(in);
    io.out(QStringLiteral("ファイル: %1\n").arg(in));
    // The count is printed apart from the list below, because a file can be opened and still yield
    // no records.
    if (report.opened) io.out(QStringLiteral("停留所数: %1\n").arg(report.count));
    if (!report.records.empty()) {
        io.out(QStringLiteral("  番号  整理券  停留所名\n"));
        int n = 0;
        for (const FareRecord &r : report.records) {
            ++n;
            // The numbers are padded to 4 and 6 places to form columns. The name is put in last,
            // so a percent sign in it is not taken for a placeholder.
            io.out(QStringLiteral("  %1  %2  %3\n").arg(n, 4).arg(r.TicketNo, 6).arg(visible(r.StopName)));
        }
    }
    // Whatever is not an Error is counted as a warning, the same split that findingText() uses for
    // its labels.
    int errors = 0;
    int warnings = 0;
    for (const Finding &f : report.findings) {
        (f.severity == Finding::Error ? errors : warnings) += 1;
        io.out(findingText(f) + QLatin1Char('\n'));
    }
    // Only a clean report gives ExitOk. A single warning is enough for ExitBadData, so a script
    // can tell the two apart by the exit code.
    if (report.clean()) {
        io.out(QStringLiteral("問題はありません。\n"));
        return ExitOk;
    }
    io.out(QStringLiteral("エラー%1件、警告%2件。\n").arg(errors).arg(warnings));
    return ExitBadData;
}

// import-gtfs takes an option with a value, so it reads its own arguments.
int importGtfsCommand(Io &io, const QStringList &args, QIODevice &out, QIODevice &err)
{
    const QString command = QStringLiteral("import-gtfs");
    QStringList positional;
    // Empty until --date is seen. This tells the import to take no account of a day, and lets a
    // second --date be noticed.
    std::optional<QDate> date;
    bool force = false;
    bool charts = false;
    bool optionsDone = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // A lone - and whatever follows -- are paths; other arguments that begin with a dash have
        // to match an option below.
        if (optionsDone || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
            positional.append(a);
        } else if (a == QLatin1String("--")) {
            optionsDone = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            io.out(gtfsHelp());
            return ExitOk;
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (a == QLatin1String("--charts")) {
            charts = true;
        } else if (a == QLatin1String("--date") || a.startsWith(QLatin1String("--date="))) {
            QString value;
            // --date alone has 6 characters. A longer one has the equals sign as its seventh, so
            // --date=20250401 gives 20250401 from position 7. Otherwise the next argument is taken
            // and i moves past it.
            if (a.size() > 6) value = a.mid(7);
            else if (i + 1 < args.size()) value = args.at(++i);
            else return io.usage(QStringLiteral("--date には日付（YYYYMMDD）を続けてください。"), command);
            const QDate d = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
            // The text must have eight characters and also be a real day: 20250230 has the length
            // but is refused. An empty value after the equals sign fails here too.
            if (value.size() != 8 || !d.isValid())
                return io.usage(QStringLiteral("--date の「%1」は日付（YYYYMMDD、例 20250401）ではありません。").arg(value), command);
            if (date) return io.usage(QStringLiteral("--date は1回だけ指定してください。"), command);
            date = d;
        } else {
            return io.usage(QStringLiteral("不明なオプション「%1」です。").arg(a), command);
        }
    }
    if (positional.size() != 2)
        return io.usage(QStringLiteral("import-gtfs にはフィード（フォルダーか zip）と出力フォルダーの2つを指定してください。"), command);
    // Gets the two devices themselves, as importGtfs() does its own printing. Its result is the
    // exit code.
    return importGtfs(positional.at(0), positional.at(1), date, force, out, err, charts);
}

// Looks only at the options, so a file called --help can still be named after --.
bool wantsHelp(const QStringList &options)
{
    return options.contains(QLatin1String("--help")) || options.contains(QLatin1String("-h"));
}

// Takes the arguments without the program's name and returns the exit code. Each command's branch
// returns, so the last line is reached only by a name that matched none.
int runCommand(const QStringList &args, QIODevice &out, QIODevice &err)
{
    Io io(out, err);
    if (args.isEmpty()) return io.usage(QStringLiteral("コマンドを指定してください（import-csv、export-csv、check、import-gtfs、names、chart）。"));
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        if (args.size() == 1) {
            io.out(generalHelp());
            return ExitOk;
        }
        // help chart prints the same text as chart --help. Arguments after the topic are not
        // looked at.
        const QString topic = args.at(1);
        if (topic == QLatin1String("import-csv")) io.out(importHelp());
        else if (topic == QLatin1String("export-csv")) io.out(exportHelp());
        else if (topic == QLatin1String("check")) io.out(checkHelp());
        else if (topic == QLatin1String("import-gtfs")) io.out(gtfsHelp());
        else if (topic == QLatin1String("chart")) io.out(chartHelp());
        else if (topic == QLatin1String("names")) io.out(namesHelp());
        else return io.usage(QStringLiteral("不明なコマンド「%1」です。").arg(topic));
        return ExitOk;
    }

    // These three go off before the general split, because they read their own arguments.
    // parseArgs() would take the 20250401 of --date 20250401 for a path.
    if (command == QLatin1String("import-gtfs")) return importGtfsCommand(io, args.mid(1), out, err);
    if (command == QLatin1String("chart")) return chartCommand(args.mid(1), out, err);
    if (command == QLatin1String("names")) return namesCommand(args.mid(1), out, err);

    const Parsed p = parseArgs(args.mid(1));
    // Gives the first option that is not in the allowed list, or an empty string if there is none.
    // The two help options pass in any case, as a command answers them before it asks here.
    auto unknownOption = [&](const QStringList &allowed) -> QString {
        for (const QString &o : p.options)
            if (!allowed.contains(o) && o != QLatin1String("--help") && o != QLatin1String("-h")) return o;
        return QString();
    };

    if (command == QLatin1String("import-csv")) {
        // --fares takes a value: taken out before the rest is split.
        QStringList rest = args.mid(1);
        QString fares;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            // After -- an argument called --fares is a file name, so the search ends there.
            if (rest.at(i) == QLatin1String("--")) break;
            if (rest.at(i) != QLatin1String("--fares") && !rest.at(i).startsWith(QLatin1String("--fares="))) continue;
            if (!fares.isEmpty()) return io.usage(QStringLiteral("--fares は1回だけ指定してください。"), command);
            // --fares alone has 7 characters. In --fares=t.csv the value begins at position 8,
            // after the equals sign.
            if (rest.at(i).size() > 7) {
                fares = rest.at(i).mid(8);
                // The step back makes up for the removed element, so the loop's ++i lands on the
                // argument that moved into its place.
                rest.removeAt(i--);
            } else if (i + 1 < rest.size()) {
                fares = rest.at(i + 1);
                // Option and value go together. From --fares t.csv in.csv out.hy3 the first two
                // are removed, i becomes -1 and then 0 again, and the search goes on at in.csv.
                // This needs i to be signed.
                rest.remove(i, 2);
                --i;
            }
            // Catches --fares as the last argument as well as an equals sign with nothing after
            // it. From here on an empty string can only mean that the option was not used.
            if (fares.isEmpty()) return io.usage(QStringLiteral("--fares には運賃表の CSV を続けてください。"), command);
        }
        const Parsed q = parseArgs(rest);
        if (wantsHelp(q.options)) {
            io.out(importHelp());
            return ExitOk;
        }
        // With --fares already taken out, help is the only option left that is known here, so a
        // misspelt one is refused instead of ignored.
        for (const QString &o : q.options)
            if (o != QLatin1String("--help") && o != QLatin1String("-h"))
                return io.usage(QStringLiteral("不明なオプション「%1」です。").arg(o), command);
        if (q.positional.size() != 2)
            return io.usage(QStringLiteral("import-csv には入力の CSV と出力の .hy3 の2つを指定してください。"), command);
        // Writing the result would replace the user's own CSV. This is told as a usage error,
        // before either file is opened.
        if (sameFile(q.positional.at(0), q.positional.at(1)))
            return io.usage(sameFileMessage(q.positional.at(0), q.positional.at(1)), command);
        // The table may be the one beside the output (read whole before it is written again).
        if (!fares.isEmpty() && (sameFile(fares, q.positional.at(1)) || sameFile(fares, q.positional.at(0))))
            return io.usage(QStringLiteral("運賃表「%1」には入力の CSV や出力の .hy3 とは別のファイルを指定してください。").arg(fares), command);
        return importCsv(io, q.positional.at(0), q.positional.at(1), fares);
    }
    if (command == QLatin1String("export-csv")) {
        if (wantsHelp(p.options)) {
            io.out(exportHelp());
            return ExitOk;
        }
        // Checked before the file names are counted, so a misspelt option is reported as such.
        if (const QString o = unknownOption({QStringLiteral("--force")}); !o.isEmpty())
            return io.usage(QStringLiteral("不明なオプション「%1」です。").arg(o), command);
        if (p.positional.isEmpty() || p.positional.size() > 2)
            return io.usage(QStringLiteral("export-csv には入力の .hy3 と、必要なら出力の CSV を指定してください。"), command);
        // Without an output name there is nothing to compare, as the CSV goes to standard output.
        if (p.positional.size() == 2 && sameFile(p.positional.at(0), p.positional.at(1)))
            return io.usage(sameFileMessage(p.positional.at(0), p.positional.at(1)), command);
        // value(1) is an empty string when no output was named, which exportCsv() takes as
        // standard output.
        return exportCsv(io, p.positional.at(0), p.positional.value(1), p.options.contains(QLatin1String("--force")));
    }
    if (command == QLatin1String("check")) {
        if (wantsHelp(p.options)) {
            io.out(checkHelp());
            return ExitOk;
        }
        // The empty list means that check has no options of its own.
        if (const QString o = unknownOption({}); !o.isEmpty())
            return io.usage(QStringLiteral("不明なオプション「%1」です。").arg(o), command);
        if (p.positional.size() != 1) return io.usage(QStringLiteral("check には .hy3 ファイルを1つ指定してください。"), command);
        return check(io, p.positional.at(0));
    }
    return io.usage(QStringLiteral("不明なコマンド「%1」です。").arg(command));
}

} // namespace

// The way in for the program. Running out of memory anywhere in a command ends as a message and
// ExitBadData instead of an exception leaving this function; other exceptions are not caught.
int run(const QStringList &args, QIODevice &out, QIODevice &err)
{
    try {
        return runCommand(args, out, err);
    } catch (const std::bad_alloc &) {
        // Whatever was being written is dropped by its writer: the old files stand.
        err.write(QStringLiteral("kazami-fare: メモリが足りません。書きかけのファイルは残さず、既にあるファイルは変えていません。\n").toUtf8());
        return ExitBadData;
    }
}

} // namespace kz::faretool
