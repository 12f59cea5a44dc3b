// kazami-fare chart: the route's fare chart as PDF, SVG or PNG.
#include "chartcli.h"

#include "chart/chartpainter.h"
#include "chart/farechart.h"
#include "faretool.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace kz::faretool {

namespace {

// Draws a route's fare chart from the command line. chartCommand() reads the arguments first and
// returns through usage() on a mistake, so nothing is loaded or written for a wrong command. It
// then loads the fares, tells what looks odd in them, writes the chart and reports the result.
// Errors and remarks go to err, help and the final line to out, and the return value is the exit
// code.
const char *const kProgram = "kazami-fare";

// Messages are UTF-8 whatever the system's locale is.
void say(QIODevice &dev, const QString &s) { dev.write(s.toUtf8()); }

// Returns the exit code for wrong usage, so a caller can tell the mistake and leave in one
// statement.
int usage(QIODevice &err, const QString &message)
{
    say(err, QStringLiteral("%1: %2\n使い方は「kazami-fare chart --help」で確かめてください。\n")
                 .arg(QLatin1String(kProgram), message));
    return ExitUsage;
}

} // namespace

QString chartHelp()
{
    // The smallest type size is filled in from chart::kMinTypePt, so the help follows when that
    // constant changes.
    return QStringLiteral(
        "使い方: kazami-fare chart [オプション] 入力.hy3 出力.pdf|出力.svg|出力.png\n"
        "\n"
        "系統の運賃表（停留所の組ごとの運賃の三角表）を描きます。行は降りる停留所、列は整理券番号で、\n"
        "停留所名は対角線に沿って縦書きです。運賃は盤の表示どおりで、0 は空白、-1 は「-1」です。\n"
        "用紙の向きは表が収まる方を選び、文字が %1 ポイントより小さくなる長い系統は、見出しを付けて\n"
        "複数ページに分けます。PDF と SVG の文字は文字のまま（検索・選択できます）です。\n"
        "SVG は表全体を1枚の図に、PNG はページごとに「名前-2.png」… と書きます。\n"
        "\n"
        "  --paper A4|A3     用紙（既定 A4）\n"
        "  --title 題        表の題（既定「N系統 運賃表」）\n"
        "  --night           深夜運賃（盤と同じく2倍）\n"
        "  --child           小児運賃（半額、10円未満切り上げ）\n"
        "  --zero-mode 0-3   0 と -1 の表し方（盤のコマの設定と同じ: 0 既定、1 0を「0」、\n"
        "                    2 -1を「0」・0は空白、3 -1と0を「0」）\n"
        "\n"
        "運賃が三角表として筋の通らない所（遠くなるほど安くなる運賃、抜けている運賃）は、そのまま描き、\n"
        "標準エラーに一覧します（終了コードは 0 のまま）。\n").arg(chart::kMinTypePt);
}

// args begins after the command's name. Drawing needs a QGuiApplication, which must exist before
// this is called.
int chartCommand(const QStringList &args, QIODevice &out, QIODevice &err)
{
    chart::ChartOptions options;
    QStringList positional;
    bool optionsDone = false, night = false, child = false, titleGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // A lone - is taken as a file name, and so is whatever follows --, even if it starts with
        // a dash.
        if (optionsDone || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
            positional.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            say(out, chartHelp());
            return ExitOk;
        }
        QString name = a, value;
        bool inlineValue = false;
        // Splits at the first equals sign, so --title=A=B gives the title A=B. An empty value
        // after the sign still counts as given.
        if (const int eq = a.indexOf(QLatin1Char('=')); eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            inlineValue = true;
        }
        // Fetches the value from after the equals sign or from the next argument. Moving i on
        // keeps that argument from being read again as a file name or an option.
        const auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args.at(++i);
            return true;
        };
        // --night=1 does not match here, since the switches take no value; it ends up as an
        // unknown option.
        if (name == QLatin1String("--night") && !inlineValue) night = true;
        else if (name == QLatin1String("--child") && !inlineValue) child = true;
        else if (name == QLatin1String("--paper")) {
            if (!takeValue()) return usage(err, QStringLiteral("--paper には A4 か A3 を続けてください。"));
            if (value.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0) options.paper = chart::Paper::A4;
            else if (value.compare(QLatin1String("A3"), Qt::CaseInsensitive) == 0) options.paper = chart::Paper::A3;
            else return usage(err, QStringLiteral("--paper の「%1」は用紙ではありません（A4 か A3）。").arg(value));
        } else if (name == QLatin1String("--title")) {
            if (!takeValue()) return usage(err, QStringLiteral("--title には題を続けてください。"));
            options.title = value;
            // Remembered apart from the title itself, so an empty title given on purpose is not
            // replaced by the default.
            titleGiven = true;
        } else if (name == QLatin1String("--zero-mode")) {
            bool ok = false;
            // With no value, ok stays false and the option is refused; text such as 2x fails in
            // toInt the same way.
            const int m = takeValue() ? value.toInt(&ok) : -1;
            if (!ok || m < 0 || m > 3) return usage(err, QStringLiteral("--zero-mode には 0 から 3 の数を続けてください。"));
            options.zeroMode = m;
        } else
            return usage(err, QStringLiteral("不明なオプション「%1」です。").arg(a));
    }
    if (night && child) return usage(err, QStringLiteral("--night と --child は一緒に指定できません。"));
    if (positional.size() != 2)
        return usage(err, QStringLiteral("chart には入力の .hy3 と出力のファイル（.pdf、.svg、.png）の2つを指定してください。"));
    const QString in = positional.at(0), outPath = positional.at(1);
    // The format comes from the output's name, so a wrong ending is told before the input is read.
    if (chart::formatOf(outPath) == chart::Format::Unknown)
        return usage(err, QStringLiteral("出力「%1」の名前は .pdf、.svg、.png のどれかで終えてください。").arg(outPath));
    options.kind = night ? chart::FareKind::Night : child ? chart::FareKind::Child : chart::FareKind::Normal;
    // The cast gives null both for no application and for one without graphics; drawing text would
    // fail without its fonts.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        say(err, QStringLiteral("%1: 運賃表を描くには画面の部品が要ります（内部の誤り）。\n").arg(QLatin1String(kProgram)));
        return ExitBadData;
    }

    QString error, note;
    // error means that there is nothing to draw, while note is only passed on to the user.
    const chart::ChartData data = chart::loadChart(in, &error, &note);
    if (!error.isEmpty()) {
        say(err, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), error));
        return ExitBadData;
    }
    if (!note.isEmpty()) say(err, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), note));
    // The default title is built from the file name without its last ending: 12.hy3 gives 12.
    if (!titleGiven) options.title = chart::defaultTitle(QFileInfo(in).completeBaseName(), options.kind);

    // Fares that do not fit a triangle are listed, but the chart is still drawn and the exit code
    // stays ExitOk.
    for (const chart::Finding &f : chart::checkTriangle(data))
        say(err, QStringLiteral("%1: 確認: %2\n").arg(QLatin1String(kProgram), f.message));

    QStringList written;
    // written receives the names really used, which can be several when the pages go to separate
    // files.
    if (!chart::writeChart(data, options, outPath, &error, &written)) {
        say(err, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), error));
        return ExitBadData;
    }
    // Laid out once more to report the page count and type size. An SVG holds the whole chart in
    // one drawing, so it is reported as one page at 8.0 points.
    const chart::ChartLayout layout = chart::layoutChart(data, options);
    const int pages = chart::formatOf(outPath) == chart::Format::Svg ? 1 : int(layout.pages.size());
    say(out, QStringLiteral("「%1」に運賃表を書き込みました（停留所%2、整理券%3、%4ページ、文字 %5 ポイント）。\n")
                 .arg(written.join(QStringLiteral("」「")))
                 .arg(data.stops.size())
                 .arg(data.ticketCount)
                 .arg(pages)
                 .arg(chart::formatOf(outPath) == chart::Format::Svg ? 8.0 : layout.typePt, 0, 'f', 1));
    return ExitOk;
}

} // namespace kz::faretool
