// The kazami-ticket command line.
#include "tickettool.h"

#include "platform/safefile.h"
#include "preview/pluginhost.h"
#include "preview/ticketlayout.h"
#include "preview/ticketpainter.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <limits>

namespace kz::tickettool {
namespace {

QString help()
{
    return QStringLiteral(
        "使い方: kazami-ticket <コマンド> [引数...]\n"
        "\n"
        "カザミの整理券プラグイン（*.4SP）を調べ、その整理券を PNG に描きます。\n"
        "\n"
        "コマンド:\n"
        "  check プラグイン.4SP\n"
        "      オプション画面の「整理券プレビュー」と同じプロパティ、特記事項、社名の一覧を表示します。\n"
        "      不正なプラグインなら、最初の誤りを行と項目で示します\n"
        "  render プラグイン.4SP 出力.png [オプション...]\n"
        "      集中操作盤のプレビューと同じ整理券を PNG に書きます。オプションと省いたときの値:\n"
        "        --stop 停名            停留所\n"
        "        --route 系統番号        1\n"
        "        --ticket 整理券番号     1\n"
        "        --record 区間           1（系統の何番目の停留所か）\n"
        "        --company 社名の番号    -1（未選択: 最初の社名）。番号は check が示す社名の一覧の\n"
        "                               0 から数えた位置です\n"
        "        --date 日付             今日（yyyy/mm/dd、または mm-dd-yyyy）\n"
        "        --time 時刻             今の時刻（hh:mm:ss）\n"
        "\n"
        "終了コード:\n"
        "  0  成功（check では正しいプラグイン）\n"
        "  1  プラグインが不正または読めない、出力を書けない\n"
        "  2  使い方の誤り（不明なコマンドやオプション、引数の数や値の誤り）\n");
}

void write(QIODevice &d, const QString &text) { d.write(text.toUtf8()); }

// Returns the status for a usage error, so callers can report and leave in one statement.
int usage(QIODevice &err, const QString &why)
{
    write(err, QStringLiteral("kazami-ticket: %1\n使い方は「kazami-ticket --help」で確かめてください。\n").arg(why));
    return 2;
}

// Reports a parse or read error itself, with the path in front, so a caller that gets nullopt only
// has to return 1.
std::optional<preview::TicketPlugin> load(const QString &path, QIODevice &err)
{
    preview::ParseResult r = preview::readPluginFile(path);
    if (auto *e = std::get_if<preview::PluginError>(&r)) {
        write(err, QStringLiteral("%1: %2\n").arg(path, e->text()));
        return std::nullopt;
    }
    // The error case has returned above, so the variant must hold a plug-in here and get cannot
    // throw. It is moved out to spare a copy.
    return std::get<preview::TicketPlugin>(std::move(r));
}

// What the options page and the console show of a plug-in: the property list, the comment, and
// the company list with the positions that --company takes.
int check(const QStringList &args, QIODevice &out, QIODevice &err)
{
    if (args.size() != 1) return usage(err, QStringLiteral("check にはプラグインのファイルを1つ指定してください。"));
    const std::optional<preview::TicketPlugin> plugin = load(args[0], err);
    if (!plugin) return 1;
    // The options page shows these under the file's name ("上記"); here the name comes first.
    QString text = QStringLiteral("プラグイン: %1\n").arg(args[0]);
    // The report is collected in one string and written at the end; a plug-in that fails to load
    // leaves standard output empty.
    text += QStringLiteral("プラグインのプロパティ：\n");
    for (const QString &line : preview::propertyLines(plugin->info)) text += QStringLiteral("  ") + line + u'\n';
    text += QStringLiteral("プラグインの特記事項：\n");
    // Handled apart because splitting an empty comment would give one blank line instead of the
    // "none" entry.
    if (plugin->comment.isEmpty()) text += QStringLiteral("  （なし）\n");
    else
        for (const QString &line : plugin->comment.split(u'\n')) text += QStringLiteral("  ") + line + u'\n';
    text += QStringLiteral("社名（集中操作盤の一覧、--company の番号）：\n");
    if (plugin->companies.isEmpty()) text += QStringLiteral("  （なし）\n");
    // Positions count from 0 and are the numbers render() accepts: three companies are listed as
    // 0, 1 and 2.
    for (qsizetype i = 0; i < plugin->companies.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(i).arg(plugin->companies[i]);
    write(out, text);
    return 0;
}

// Works in stages: arguments, plug-in, layout, picture, PNG bytes, file. Bad arguments give 2,
// including a company number that can be judged only once the plug-in is loaded; a plug-in,
// encoding or write failure gives 1.
int render(const QStringList &args, QIODevice &out, QIODevice &err)
{
    QStringList files;
    preview::TicketRequest request;
    request.stopName = QStringLiteral("停留所");
    request.route = 1;
    request.ticketNo = 1;
    request.recordNo = 1;
    request.company = -1;
    // The clock is read once for both defaults, so date and time belong to the same moment even
    // around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    request.date = now.date().toString(QStringLiteral("yyyy/MM/dd"));
    request.time = now.time().toString(QStringLiteral("HH:mm:ss"));

    // Parses into 64 bits and checks the range before the caller narrows the value. Without that,
    // 40000 cast to qint16 would turn into -25536. Text with trailing letters fails as well, since
    // toLongLong wants the whole string.
    auto number = [](const QString &text, qint64 min, qint64 max, qint64 &value) {
        bool ok = false;
        value = text.toLongLong(&ok);
        return ok && value >= min && value <= max;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Only two dashes mark an option; a word with a single dash counts as a file name.
        if (!a.startsWith(QLatin1String("--"))) {
            files << a;
            continue;
        }
        // Checked before the value is looked for, so an unknown option at the end of the line is
        // called unknown, not short of a value.
        static const QStringList known{"--stop", "--route", "--ticket", "--record", "--company", "--date", "--time"};
        if (!known.contains(a)) return usage(err, QStringLiteral("不明なオプション「%1」です。").arg(a));
        if (i + 1 >= args.size()) return usage(err, QStringLiteral("%1 には値を続けてください。").arg(a));
        // Whatever follows is the value, even if it starts with a dash; this is what lets
        // "--company -1" work.
        const QString v = args[++i];
        qint64 n = 0;
        if (a == QLatin1String("--stop")) {
            request.stopName = v;
        } else if (a == QLatin1String("--route")) {
            if (!number(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), n))
                return usage(err, QStringLiteral("--route の「%1」は系統番号（32ビットの整数）ではありません。").arg(v));
            request.route = qint32(n);
        } else if (a == QLatin1String("--ticket") || a == QLatin1String("--record")) {
            if (!number(v, -32768, 32767, n))
                return usage(err, QStringLiteral("%1 の「%2」は -32768〜32767 の整数ではありません。").arg(a, v));
            (a == QLatin1String("--ticket") ? request.ticketNo : request.recordNo) = qint16(n);
        } else if (a == QLatin1String("--company")) {
            // This bound is only what qint16 holds. The number is compared with the real company
            // list after loading.
            if (!number(v, -1, 32767, n))
                return usage(err, QStringLiteral("--company の「%1」は社名の番号（0 から）でも -1（未選択）でもありません。").arg(v));
            request.company = qint16(n);
        } else if (a == QLatin1String("--date")) {
            // Parsed only to test it; the request keeps the text as typed.
            if (!preview::parseTicketDate(v).isValid())
                return usage(err, QStringLiteral("--date の「%1」は日付（yyyy/mm/dd）ではありません。").arg(v));
            request.date = v;
        } else if (a == QLatin1String("--time")) {
            if (!preview::parseTicketTime(v).isValid())
                return usage(err, QStringLiteral("--time の「%1」は時刻（hh:mm:ss）ではありません。").arg(v));
            request.time = v;
        } else {
            return usage(err, QStringLiteral("不明なオプション「%1」です。").arg(a));
        }
    }
    // Options may stand before, between or after the two files, but the order of the files counts:
    // plug-in first, picture second.
    if (files.size() != 2) return usage(err, QStringLiteral("render にはプラグインのファイルと出力の PNG の2つを指定してください。"));
    const std::optional<preview::TicketPlugin> plugin = load(files[0], err);
    if (!plugin) return 1;
    request.plugin = files[0];
    // A number past the plug-in's companies would be drawn as its first, silently.
    if (request.company >= plugin->companies.size())
        return usage(err, plugin->companies.isEmpty()
                              ? QStringLiteral("--company の「%1」: このプラグインには社名がありません（-1 だけが使えます）。").arg(request.company)
                              : QStringLiteral("--company の「%1」: このプラグインの社名は 0〜%2 です（-1 は未選択）。")
                                    .arg(request.company).arg(plugin->companies.size() - 1));

    const preview::TicketLayout layout = preview::layoutTicket(*plugin, request);
    // Counts every barcode, drawn or not, so the number in the message is the place among all of
    // them: if only the second of three fails, it says 2. A barcode left out does not stop the
    // drawing or change the exit status.
    int n = 0;
    for (const preview::LaidItem &item : layout.items) {
        if (const auto *bars = std::get_if<preview::LaidBars>(&item)) {
            ++n;
            if (!bars->error.isEmpty())
                write(err, QStringLiteral("%1: %2 番目のバーコードを省きました: %3\n").arg(files[0]).arg(n).arg(bars->error));
        }
    }
    // As the console does: a white picture, then the ticket.
    QImage image(layout.size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the whole picture must be filled before anything
    // is painted on it.
    image.fill(Qt::white);
    {
        // The block ends the painter, and with it the painting, before the image is encoded.
        QPainter painter(&image);
        preview::paintTicket(painter, layout);
    }
    QByteArray png;
    {
        // The PNG is encoded in memory first, so an encoding failure returns before the output
        // file is touched.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            write(err, QStringLiteral("kazami-ticket: 整理券を PNG にできません（メモリが足りません）。%1 は書きませんでした。\n").arg(files[1]));
            return 1;
        }
    }
    if (const WriteResult written = writeFileSafely(files[1], png); !written) {
        write(err, QStringLiteral("kazami-ticket: %1\n").arg(written.message));
        return 1;
    }
    // Printed only after the file was written; the size is that of the layout, which the image was
    // made with.
    write(out, QStringLiteral("%1 に書きました（%2 × %3 ピクセル）\n").arg(files[1]).arg(layout.size.width()).arg(layout.size.height()));
    return 0;
}

} // namespace

// Picks the command from the first argument and passes on the rest. The empty list must be refused
// first, because args[0] needs an element.
int run(const QStringList &args, QIODevice &out, QIODevice &err)
{
    if (args.isEmpty()) return usage(err, QStringLiteral("コマンドを指定してください（check、render）。"));
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    // "--help" counts anywhere after the command, even in the place of an option's value, while
    // "-h" counts only as the first word.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || rest.contains(QLatin1String("--help"))) {
        write(out, help());
        return 0;
    }
    if (command == QLatin1String("check")) return check(rest, out, err);
    if (command == QLatin1String("render")) return render(rest, out, err);
    return usage(err, QStringLiteral("不明なコマンド「%1」です。").arg(command));
}

} // namespace kz::tickettool
