// The kazami-ticket command line.
#include "tickettool.h"

#include "preview/pluginhost.h"
#include "preview/ticketlayout.h"
#include "preview/ticketpainter.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <limits>

namespace kz::tickettool {
namespace {

QString help()
{
    return QStringLiteral(
        "使い方:\n"
        "  kazami-ticket check プラグイン.4SP\n"
        "      オプション画面と同じプロパティを表示します。不正なら最初の誤りを行と項目で示します\n"
        "  kazami-ticket render プラグイン.4SP 出力.png [--stop 停名] [--route 系統] [--ticket 整理券番号]\n"
        "      [--record 区間] [--company 社名の位置] [--date yyyy/mm/dd] [--time hh:mm:ss]\n"
        "      集中操作盤のプレビューと同じ整理券を PNG に書きます（--company -1 は未選択）\n"
        "\n"
        "終了コード: 0 成功、1 プラグインが不正または出力を書けない、2 使い方の誤り\n");
}

void write(QIODevice &d, const QString &text) { d.write(text.toUtf8()); }

int usage(QIODevice &err, const QString &why)
{
    write(err, QStringLiteral("kazami-ticket: %1\n\n").arg(why) + help());
    return 2;
}

std::optional<preview::TicketPlugin> load(const QString &path, QIODevice &err)
{
    preview::ParseResult r = preview::readPluginFile(path);
    if (auto *e = std::get_if<preview::PluginError>(&r)) {
        write(err, QStringLiteral("%1: %2\n").arg(path, e->text()));
        return std::nullopt;
    }
    return std::get<preview::TicketPlugin>(std::move(r));
}

int check(const QStringList &args, QIODevice &out, QIODevice &err)
{
    if (args.size() != 1) return usage(err, QStringLiteral("check takes one plug-in file"));
    const std::optional<preview::TicketPlugin> plugin = load(args[0], err);
    if (!plugin) return 1;
    for (const QString &line : preview::propertyLines(plugin->info)) write(out, line + u'\n');
    return 0;
}

int render(const QStringList &args, QIODevice &out, QIODevice &err)
{
    QStringList files;
    preview::TicketRequest request;
    request.stopName = QStringLiteral("停留所");
    request.route = 1;
    request.ticketNo = 1;
    request.recordNo = 1;
    request.company = -1;
    const QDateTime now = QDateTime::currentDateTime();
    request.date = now.date().toString(QStringLiteral("yyyy/MM/dd"));
    request.time = now.time().toString(QStringLiteral("HH:mm:ss"));

    auto number = [](const QString &text, qint64 min, qint64 max, qint64 &value) {
        bool ok = false;
        value = text.toLongLong(&ok);
        return ok && value >= min && value <= max;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            files << a;
            continue;
        }
        if (i + 1 >= args.size()) return usage(err, QStringLiteral("%1 needs a value").arg(a));
        const QString v = args[++i];
        qint64 n = 0;
        if (a == QLatin1String("--stop")) {
            request.stopName = v;
        } else if (a == QLatin1String("--route")) {
            if (!number(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), n))
                return usage(err, QStringLiteral("--route must be a 32-bit number"));
            request.route = qint32(n);
        } else if (a == QLatin1String("--ticket") || a == QLatin1String("--record")) {
            if (!number(v, -32768, 32767, n)) return usage(err, QStringLiteral("%1 must be a number from -32768 to 32767").arg(a));
            (a == QLatin1String("--ticket") ? request.ticketNo : request.recordNo) = qint16(n);
        } else if (a == QLatin1String("--company")) {
            if (!number(v, -1, 32767, n)) return usage(err, QStringLiteral("--company must be -1 or a list position"));
            request.company = qint16(n);
        } else if (a == QLatin1String("--date")) {
            if (!preview::parseTicketDate(v).isValid()) return usage(err, QStringLiteral("--date must be yyyy/mm/dd"));
            request.date = v;
        } else if (a == QLatin1String("--time")) {
            if (!preview::parseTicketTime(v).isValid()) return usage(err, QStringLiteral("--time must be hh:mm:ss"));
            request.time = v;
        } else {
            return usage(err, QStringLiteral("unknown option %1").arg(a));
        }
    }
    if (files.size() != 2) return usage(err, QStringLiteral("render takes a plug-in file and an output file"));
    const std::optional<preview::TicketPlugin> plugin = load(files[0], err);
    if (!plugin) return 1;
    request.plugin = files[0];

    const preview::TicketLayout layout = preview::layoutTicket(*plugin, request);
    int n = 0;
    for (const preview::LaidItem &item : layout.items) {
        if (const auto *bars = std::get_if<preview::LaidBars>(&item)) {
            ++n;
            if (!bars->error.isEmpty())
                write(err, QStringLiteral("%1: barcode %2 is left out: %3\n").arg(files[0]).arg(n).arg(bars->error));
        }
    }
    // As the console does: a white picture, then the ticket.
    QImage image(layout.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        preview::paintTicket(painter, layout);
    }
    if (!image.save(files[1], "PNG")) {
        write(err, QStringLiteral("%1: cannot be written\n").arg(files[1]));
        return 1;
    }
    write(out, QStringLiteral("%1: %2 x %3\n").arg(files[1]).arg(layout.size.width()).arg(layout.size.height()));
    return 0;
}

} // namespace

int run(const QStringList &args, QIODevice &out, QIODevice &err)
{
    if (args.isEmpty()) return usage(err, QStringLiteral("a command is needed"));
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        write(out, help());
        return 0;
    }
    if (command == QLatin1String("check")) return check(rest, out, err);
    if (command == QLatin1String("render")) return render(rest, out, err);
    return usage(err, QStringLiteral("unknown command %1").arg(command));
}

} // namespace kz::tickettool
