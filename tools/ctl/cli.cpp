// The kazami-ctl command line.
#include "boardclient.h"
#include "ctltool.h"
#include "drive.h"
#include "follow.h"
#include "interrupt.h"
#include "platform/appinfo.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace kz::ctl {
namespace {

const char *const kProgram = "kazami-ctl";

// The exit codes listed at the end are what scripts rely on; Io::usage() and Io::answer() choose
// among them, so the text and those two must agree.
QString generalHelp()
{
    return QStringLiteral(
        "使い方: kazami-ctl <コマンド> [引数...]\n"
        "\n"
        "起動しているカザミを、セッションバス（D-Bus、jp.kazami.Board1）から操作します。\n"
        "各コマンドは集中操作盤のボタンと同じ手順を、サウンドと放送を含めて実行します。\n"
        "\n"
        "コマンド:\n"
        "  route 系統 [区間]           系統を設定します（リセット、区間を省くと 1）\n"
        "  next                        データ送り\n"
        "  back                        データ戻し\n"
        "  clear on|off                表示消去\n"
        "  night on|off                深夜料金\n"
        "  backlight off|on1|on2       バックライト\n"
        "  tape next|back|stop         放送の 送り・戻し・■\n"
        "  status                      表示器の状態を JSON で標準出力に書きます\n"
        "  wait-stop N [--timeout 秒]  表示器が停留所 N（レコード番号）を表示するまで待ちます\n"
        "  drive フィード 便ID [--speed N] [--date YYYYMMDD]\n"
        "                              GTFS-JP の便を時刻表どおり（N 倍速）に走らせます\n"
        "  follow フィード ソース (--trip 便ID | --vehicle 車両ID | --route 系統)\n"
        "                              GTFS-Realtime で走っている車両を追って表示器を進めます\n"
        "  record URL フォルダー [--for 時間]\n"
        "                              GTFS-Realtime のメッセージを再生用に保存します\n"
        "\n"
        "各コマンドの説明: kazami-ctl <コマンド> --help\n"
        "\n"
        "終了コード:\n"
        "  0  成功\n"
        "  1  カザミが断った（ボタンが押せないとき、ランプテスト中など）、失敗した、起動していない、中断した\n"
        "  2  使い方の誤り（不明なコマンド、引数の誤り）\n");
}

// Gives an empty string for a command it does not know. run() asks only after checking kCommands,
// and each name in that list has a branch here.
QString commandHelp(const QString &command)
{
    if (command == QLatin1String("route"))
        return QStringLiteral(
            "使い方: kazami-ctl route 系統 [区間]\n"
            "\n"
            "テンキーで系統と区間を入れて「リセット」を押したときと同じく、系統を設定します。系統は1〜5桁の数字\n"
            "（先頭の 0 もそのまま）、区間は 0〜999（省くと 1。カザミは 0 を 1、300 を超える値を 300 とします）。\n"
            "ランプテストの3秒が終わって最初の停留所を表示してから戻ります。\n"
            "データがないなどで設定できなければ、カザミのメッセージを示して終了コード 1 です。\n");
    if (command == QLatin1String("next") || command == QLatin1String("back"))
        return QStringLiteral(
            "使い方: kazami-ctl next | kazami-ctl back\n"
            "\n"
            "「データ送り」「データ戻し」を押します。系統を設定する前と表示消去中は押せないため、終了コード 1 です。\n");
    if (command == QLatin1String("clear") || command == QLatin1String("night"))
        return QStringLiteral(
            "使い方: kazami-ctl clear on|off | kazami-ctl night on|off\n"
            "\n"
            "「表示消去」「深夜料金」を入れる（on）か切る（off）。すでにその状態なら何もしません。\n"
            "表示消去は系統を設定するまで、深夜料金は表示消去中は押せません。\n");
    if (command == QLatin1String("backlight"))
        return QStringLiteral("使い方: kazami-ctl backlight off|on1|on2\n\nバックライトのボタン OFF、ON1、ON2 を押します。\n");
    if (command == QLatin1String("tape"))
        return QStringLiteral(
            "使い方: kazami-ctl tape next|back|stop\n"
            "\n"
            "放送の「送り」「戻し」「■」を押します。送りと戻しは、その行が表示を進める行なら停留所も送り・戻しします。\n"
            "音声合成が使えないとき、その系統の放送用データがないときは押せません。\n");
    if (command == QLatin1String("status"))
        return QStringLiteral(
            "使い方: kazami-ctl status\n"
            "\n"
            "表示器の状態を JSON（UTF-8）で標準出力に書きます。項目は D-Bus のプロパティと同じ名前です:\n"
            "  Route 系統（入力どおりの文字列）、Section 区間、Stop 表示中のレコード番号（系統設定前は 0）、\n"
            "  StopName 停留所名、Fares 40コマの表示（空は \"\"）、Busy ランプテストや待つサウンドの最中、\n"
            "  StopCount 停留所数、DisplayClear 表示消去、NightFareOn 深夜料金、BacklightState 0〜2、\n"
            "  Announcements 放送ボタンが押せる、Delay 遅れ（秒、kazami-ctl follow が設定）\n");
    if (command == QLatin1String("wait-stop"))
        return QStringLiteral(
            "使い方: kazami-ctl wait-stop N [--timeout 秒]\n"
            "\n"
            "表示器が停留所 N（レコード番号、1〜301）を表示するまで待ちます。すでに表示していればすぐに戻ります。\n"
            "--timeout を過ぎたとき、カザミが終了したとき、Ctrl-C のときは終了コード 1 です。\n");
    if (command == QLatin1String("drive"))
        return QStringLiteral(
            "使い方: kazami-ctl drive フィード 便ID [--speed N] [--date YYYYMMDD]\n"
            "\n"
            "GTFS-JP のフィード（フォルダーか zip）から便の停車時刻を読み、kazami-fare import-gtfs がその便の\n"
            "系統に付ける番号で系統を設定し（区間 1）、各停留所の時刻（到着時刻、なければ発車時刻）に表示器を\n"
            "1停留所ずつ進めます。その系統の放送が使えるときは放送の「送り」で、ほかは「データ送り」で進めます。\n"
            "停留所ごとに、予定の時刻と実際の時刻（N 倍速を戻した運行上の時刻と、括弧内に時計の時刻）を書きます。\n"
            "時刻のない停留所は前後の間に等しく置き、予定に * を付けます。\n"
            "\n"
            "カザミの運賃データのフォルダーは、同じフィードと同じ --date で import-gtfs が書き込んだフォルダーに\n"
            "してください（系統番号は取り込む便で決まります）。\n"
            "\n"
            "  --speed N        N 倍速（0 より大きい数、既定 1）\n"
            "  --date YYYYMMDD  import-gtfs に付けたのと同じ日付\n"
            "\n"
            "各停留所で、表示器の停留所名が便の停留所名と同じか確かめ、違えばそこで止まります（終了コード 1）。\n"
            "Ctrl-C で、待っている時刻やカザミへの呼び出しの途中でもすぐに止まります（終了コード 1）。\n"
            "カザミが終了したときもすぐに止まります。\n");
    if (command == QLatin1String("follow"))
        return QStringLiteral(
            "使い方: kazami-ctl follow フィード ソース (--trip 便ID | --vehicle 車両ID | --route 系統)\n"
            "                          [--interval 秒] [--speed N] [--date YYYYMMDD]\n"
            "\n"
            "事業者が公開する GTFS-Realtime（車両位置 VehiclePosition と便の更新 TripUpdate）で、走っている車両が\n"
            "近づいている、または停まっている停留所に表示器を合わせます。フィードは drive と同じ GTFS-JP の\n"
            "フィード（フォルダーか zip）で、系統番号は kazami-fare import-gtfs と同じ付け方です（--date も同じ）。\n"
            "\n"
            "ソース:\n"
            "  http://… https://…  --interval 秒ごと（既定 15）に取りに行きます。サーバーの ETag、Last-Modified、\n"
            "                     Cache-Control max-age に従い、失敗したときは間隔を倍にして最長 1 分まで延ばします\n"
            "  ファイル            メッセージ 1 つ\n"
            "  フォルダー          kazami-ctl record が保存した記録を、その時刻の間隔どおり（--speed N 倍速）に再生します\n"
            "\n"
            "追う車両:\n"
            "  --trip 便ID        その便を走る車両（trips.txt の trip_id）\n"
            "  --vehicle 車両ID   その車両（vehicle.id）。便が変われば次の便の系統を設定して追い続けます\n"
            "  --route 系統       その系統（import-gtfs の番号）の便を走る車両のうち、便の始発にいちばん近い車両\n"
            "\n"
            "新しいメッセージごとに、車両の停留所まで表示器を進めます。メッセージの間に通り過ぎた停留所や\n"
            "運休（SKIPPED）の停留所があれば続けて進め、戻すことも、終点を越えることもありません。\n"
            "進めるたびに表示器の停留所名を便の停留所名と確かめ、フィードの時刻と遅れとともに書きます。\n"
            "遅れ（便の更新の delay、なければ停車中の車両の時刻と時刻表の差）は、カザミの液晶表示器に出ます。\n"
            "車両が見えないとき、フィードが更新されないとき、便が変わったとき、通信に失敗したとき（試し続けます）は\n"
            "そう書き、表示器はそのままにします。終点に着くか、記録が終わると終了コード 0、Ctrl-C で 1 です。\n");
    if (command == QLatin1String("record"))
        return QStringLiteral(
            "使い方: kazami-ctl record URL フォルダー [--for 時間] [--interval 秒]\n"
            "\n"
            "GTFS-Realtime の URL を --interval 秒ごと（既定 15）に取りに行き、新しいメッセージ（フィードの時刻が\n"
            "前より新しいもの）を「フォルダー/<フィードの時刻>.pb」に保存します。時刻は 1970-01-01 からの秒数です。\n"
            "保存したフォルダーは kazami-ctl follow のソースにして、その日を再生できます。\n"
            "\n"
            "  --for 時間   この時間で終えます（例 90、90s、30m、2h、1h30m）。省くと Ctrl-C まで\n");
    return QString();
}

// The gate for run(): a name missing here is refused as unknown. A new command needs an entry
// here, a text in commandHelp(), a line in generalHelp() and a branch in run().
const QStringList kCommands{QStringLiteral("route"), QStringLiteral("next"), QStringLiteral("back"),
                            QStringLiteral("clear"), QStringLiteral("night"), QStringLiteral("backlight"),
                            QStringLiteral("tape"), QStringLiteral("status"), QStringLiteral("wait-stop"),
                            QStringLiteral("drive"), QStringLiteral("follow"), QStringLiteral("record")};

// Writes the tool's texts as UTF-8 and turns outcomes into exit codes, so that a command can end
// with return io.usage(...) or return io.answer(...). It holds references only; both devices must
// outlive it.
class Io {
public:
    Io(QIODevice &out, QIODevice &err) : m_out(out), m_err(err) {}
    void out(const QString &s)
    {
        m_out.write(s.toUtf8());
        // File devices buffer, so the text is flushed for a reader at the other end of a pipe.
        // Other devices, such as a buffer in memory, skip this.
        if (auto *f = qobject_cast<QFileDevice *>(&m_out)) f->flush();
    }
    void err(const QString &s) { m_err.write(s.toUtf8()); }
    // Tells the mistake, then where to find help. The command adds its own space: "route" gives
    // "kazami-ctl route --help", and no command gives "kazami-ctl --help".
    int usage(const QString &message, const QString &command = QString())
    {
        err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), message));
        err(QStringLiteral("使い方は「kazami-ctl %1--help」で確かめてください。\n")
                .arg(command.isEmpty() ? QString() : command + QLatin1Char(' ')));
        return ExitUsage;
    }
    // Success is silent. BadArguments gives the usage code; the other failures, a timeout and
    // Ctrl-C among them, share ExitRefused and differ only in their message.
    int answer(const Answer &a)
    {
        if (a.ok()) return ExitOk;
        err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), a.message));
        return a.kind == Answer::BadArguments ? ExitUsage : ExitRefused;
    }

private:
    QIODevice &m_out;
    QIODevice &m_err;
};

// The keys are the D-Bus property names that BusBoard::state() reads, not the field names:
// nightFare goes out as NightFareOn and backlight as BacklightState. QJsonObject sorts its keys,
// so the order written here does not show in the output.
QJsonObject stateJson(const BoardState &s)
{
    QJsonArray fares;
    for (const QString &f : s.fares) fares.append(f);
    return {{QStringLiteral("Route"), s.route},
            {QStringLiteral("Section"), s.section},
            {QStringLiteral("Stop"), s.stop},
            {QStringLiteral("StopName"), s.stopName},
            {QStringLiteral("Fares"), fares},
            {QStringLiteral("Busy"), s.busy},
            {QStringLiteral("StopCount"), s.stopCount},
            {QStringLiteral("DisplayClear"), s.displayClear},
            {QStringLiteral("NightFareOn"), s.nightFare},
            {QStringLiteral("BacklightState"), s.backlight},
            {QStringLiteral("Announcements"), s.announcements},
            {QStringLiteral("Delay"), s.delay}};
}

// Accepts ASCII digits only: no sign, no space, no full-width digits. Leading zeros pass. The
// length limit also keeps a later toInt() from overflowing, as five digits reach 99999 at most.
bool isNumber(const QString &s, int maxDigits)
{
    if (s.isEmpty() || s.size() > maxDigits) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// on|off for clear and night.
int switchCommand(Io &io, const Ports &ports, const QString &command, const QStringList &rest, const QString &method)
{
    if (rest.size() != 1) return io.usage(QStringLiteral("%1 には on か off を1つ続けてください。").arg(command), command);
    const QString v = rest.first();
    // Compared exactly, so "ON" is refused here, while backlight lowers the case of its argument
    // first.
    if (v != QLatin1String("on") && v != QLatin1String("off"))
        return io.usage(QStringLiteral("%1 の「%2」は on でも off でもありません。").arg(command, v), command);
    // The comparison is the method's one argument: true for on, false for off.
    return io.answer(ports.board().call(method, {v == QLatin1String("on")}));
}

// Checks the whole command line, then reads the trip from the feed, and only then asks for the
// board, so a typing mistake or an unreadable feed leaves the display as it was.
int driveCommand(Io &io, const Ports &ports, const QStringList &rest, QIODevice &out, QIODevice &err)
{
    const QString command = QStringLiteral("drive");
    QStringList positional;
    double speed = 1;
    bool speedSet = false;
    std::optional<QDate> date;
    for (int i = 0; i < rest.size(); ++i) {
        const QString &a = rest.at(i);
        // Takes the value from "--speed=10" or from the argument after "--speed". In the second
        // form it moves i on to the value, so that the loop does not read "10" again as a
        // positional argument.
        auto value = [&](const QString &name, QString *v) {
            if (a.startsWith(name + QLatin1Char('='))) {
                *v = a.mid(name.size() + 1);
                return true;
            }
            // The option is the last argument and has no value; the caller words the error.
            if (i + 1 >= rest.size()) return false;
            *v = rest.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--speed") || a.startsWith(QLatin1String("--speed="))) {
            if (!value(QStringLiteral("--speed"), &v))
                return io.usage(QStringLiteral("--speed には倍率（例 10）を続けてください。"), command);
            bool ok = false;
            speed = v.toDouble(&ok);
            if (!ok || !std::isfinite(speed) || speed <= 0 || speed > 100000)
                return io.usage(QStringLiteral("--speed の「%1」は 0 より大きく 100000 までの数ではありません。").arg(v), command);
            // Needs a flag of its own, because the default of 1 is also a speed the user may give.
            // The date needs none: its optional is empty until it is set.
            if (speedSet) return io.usage(QStringLiteral("--speed は1回だけ指定してください。"), command);
            speedSet = true;
        } else if (a == QLatin1String("--date") || a.startsWith(QLatin1String("--date="))) {
            if (!value(QStringLiteral("--date"), &v))
                return io.usage(QStringLiteral("--date には日付（YYYYMMDD）を続けてください。"), command);
            const QDate d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
            // An impossible date such as 20250230 has the right length but is not valid.
            if (v.size() != 8 || !d.isValid())
                return io.usage(QStringLiteral("--date の「%1」は日付（YYYYMMDD、例 20250401）ではありません。").arg(v), command);
            if (date) return io.usage(QStringLiteral("--date は1回だけ指定してください。"), command);
            date = d;
        } else if (a.startsWith(QLatin1String("--")) && a != QLatin1String("--")) {
            // Only two dashes make an option here; an argument with a single dash, such as a trip
            // ID "-12", is kept as positional.
            return io.usage(QStringLiteral("drive に「%1」というオプションはありません。").arg(a), command);
        } else if (a != QLatin1String("--")) {
            positional.append(a);
        }
    }
    if (positional.size() != 2) return io.usage(QStringLiteral("drive にはフィードと便IDを続けてください。"), command);
    Trip trip;
    QString error;
    // A feed or trip that cannot be read ends with ExitRefused, not the usage code: the command
    // line itself was well formed. An empty date is passed on as no date.
    if (!readTrip(positional.at(0), positional.at(1), date, &trip, &error)) {
        io.err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), error));
        return ExitRefused;
    }
    return drive(trip, speed, ports.board(), ports.time, ports.interrupt, out, err);
}


// One value option of a command: "--name value" or "--name=value".
struct Options {
    // A reference, so the argument list must outlive the Options made from it.
    const QStringList &rest;
    int i = 0;
    // Call it only when is(name) holds for the current argument. With "--trip", "T1", "feed" it
    // moves i from 0 to 1, and the loop's own step then goes on to "feed". "--trip=" succeeds with
    // an empty value, which the caller has to judge.
    bool value(const QString &name, QString *v)
    {
        const QString &a = rest.at(i);
        if (a.startsWith(name + QLatin1Char('='))) {
            *v = a.mid(name.size() + 1);
            return true;
        }
        if (i + 1 >= rest.size()) return false;
        *v = rest.at(++i);
        return true;
    }
    // Matches the bare name or the name followed by "=", so a longer option that merely begins
    // with the same letters is not taken for it.
    bool is(const QString &name) const
    {
        const QString &a = rest.at(i);
        return a == name || a.startsWith(name + QLatin1Char('='));
    }
};

// Looks at the scheme alone, in upper or lower case. Whether the rest is a usable URL with a host
// is checked by the callers through QUrl.
bool isUrl(const QString &s)
{
    return s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// "90", "90s", "30m", "2h", "1h30m" as milliseconds; -1 when it is none.
qint64 durationMs(const QString &text)
{
    // The three parts are optional but must come in the order h, m, s, and a number without a unit
    // is seconds. As all parts may be absent, the pattern also matches an empty text, which is why
    // that is tested separately. The digit limits keep the sum far inside qint64.
    static const QRegularExpression form(QStringLiteral("^(?:([0-9]{1,4})h)?(?:([0-9]{1,6})m)?(?:([0-9]{1,8})s?)?$"));
    const auto m = form.match(text);
    if (text.isEmpty() || !m.hasMatch()) return -1;
    // A part that was not given is captured as an empty string and counts as 0. "1h30m" gives
    // (3600 + 1800 + 0) * 1000 = 5400000.
    const qint64 ms = (m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong()) * 1000;
    // A zero length such as "0s" is refused like a malformed text, so callers need to test only
    // for a negative result.
    return ms > 0 ? ms : -1;
}

// Reads --interval for follow and record alike. On false the message is already written and
// *status holds the exit code to return; *timing is changed only on true.
bool intervalOption(Io &io, Options &o, const QString &command, PollTiming *timing, int *status)
{
    QString v;
    if (!o.value(QStringLiteral("--interval"), &v)) {
        *status = io.usage(QStringLiteral("--interval には秒数（例 15）を続けてください。"), command);
        return false;
    }
    bool ok = false;
    const double seconds = v.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 1 || seconds > 3600) {
        *status = io.usage(QStringLiteral("--interval の「%1」は 1〜3600 の秒数ではありません。").arg(v), command);
        return false;
    }
    // Fractions are kept to the millisecond: "1.5" becomes 1500. The accepted range is 1000 to
    // 3600000.
    timing->intervalMs = qint64(std::llround(seconds * 1000));
    return true;
}

// Works in stages: the options, then the source, then the feed, and last follow() itself. The
// board is asked for only when all of these have succeeded.
int followCommand(Io &io, const Ports &ports, const QStringList &rest, QIODevice &out, QIODevice &err)
{
    const QString command = QStringLiteral("follow");
    QStringList positional;
    FollowWhat what;
    int whats = 0;
    double speed = 1;
    bool speedSet = false, intervalSet = false;
    // The ports may bring their own timing; otherwise the defaults hold. --interval then replaces
    // just the interval and leaves the other values.
    PollTiming timing = ports.timing ? *ports.timing : PollTiming();
    std::optional<QDate> date;
    for (Options o{rest}; o.i < rest.size(); ++o.i) {
        const QString &a = rest.at(o.i);
        QString v;
        if (o.is(QStringLiteral("--trip")) || o.is(QStringLiteral("--vehicle")) || o.is(QStringLiteral("--route"))) {
            // Cuts "--route=12" to "--route"; without "=" the whole argument is the name.
            const QString name = a.section(QLatin1Char('='), 0, 0);
            if (!o.value(name, &v) || v.isEmpty())
                return io.usage(QStringLiteral("%1 には%2を続けてください。").arg(name, name == QLatin1String("--trip") ? QStringLiteral("便ID")
                                                                                   : name == QLatin1String("--vehicle") ? QStringLiteral("車両ID")
                                                                                                                        : QStringLiteral("系統番号")), command);
            // Counts the options that choose a vehicle instead of noting which came. The test for
            // exactly one after the loop thus refuses none, two different ones and the same one
            // twice.
            ++whats;
            if (name == QLatin1String("--trip")) what = {FollowWhat::TripId, v, 0};
            else if (name == QLatin1String("--vehicle")) what = {FollowWhat::VehicleId, v, 0};
            else {
                // The digits are checked first, so toInt() cannot fail. "00012" is route 12, and
                // "0" is refused.
                if (!isNumber(v, 5) || v.toInt() < 1)
                    return io.usage(QStringLiteral("--route の「%1」は系統番号（1〜99999）ではありません。").arg(v), command);
                what = {FollowWhat::Route, QString(), v.toInt()};
            }
        } else if (o.is(QStringLiteral("--interval"))) {
            int status = 0;
            if (!intervalOption(io, o, command, &timing, &status)) return status;
            intervalSet = true;
        } else if (o.is(QStringLiteral("--speed"))) {
            if (!o.value(QStringLiteral("--speed"), &v)) return io.usage(QStringLiteral("--speed には倍率（例 10）を続けてください。"), command);
            bool ok = false;
            speed = v.toDouble(&ok);
            if (!ok || !std::isfinite(speed) || speed <= 0 || speed > 100000)
                return io.usage(QStringLiteral("--speed の「%1」は 0 より大きく 100000 までの数ではありません。").arg(v), command);
            // Kept apart from the value because whether --speed may be used depends on the source,
            // which may come later on the command line.
            speedSet = true;
        } else if (o.is(QStringLiteral("--date"))) {
            if (!o.value(QStringLiteral("--date"), &v)) return io.usage(QStringLiteral("--date には日付（YYYYMMDD）を続けてください。"), command);
            const QDate d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
            if (v.size() != 8 || !d.isValid())
                return io.usage(QStringLiteral("--date の「%1」は日付（YYYYMMDD、例 20250401）ではありません。").arg(v), command);
            // A later --date replaces an earlier one here, whereas drive refuses the repeat.
            date = d;
        } else if (a.startsWith(QLatin1String("--")) && a != QLatin1String("--")) {
            return io.usage(QStringLiteral("follow に「%1」というオプションはありません。").arg(a), command);
        } else if (a != QLatin1String("--")) {
            positional.append(a);
        }
    }
    if (positional.size() != 2) return io.usage(QStringLiteral("follow にはフィードとソース（URL、ファイルかフォルダー）を続けてください。"), command);
    if (whats != 1) return io.usage(QStringLiteral("follow には --trip、--vehicle、--route のどれか1つを付けてください。"), command);
    const QString &source = positional.at(1);
    std::unique_ptr<MessageSource> messages;
    // The kind of source decides which class reads it and which options fit: --interval goes with
    // a URL, --speed with a folder, and a single file takes neither. The URL test comes first, so
    // a URL is never looked up as a path.
    if (isUrl(source)) {
        const QUrl url(source, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return io.usage(QStringLiteral("URL「%1」が正しくありません。").arg(source), command);
        if (speedSet) return io.usage(QStringLiteral("--speed は記録のフォルダーにだけ使えます。"), command);
        messages = std::make_unique<HttpSource>(url, timing, ports.time, ports.interrupt);
    } else {
        if (intervalSet) return io.usage(QStringLiteral("--interval は URL にだけ使えます。"), command);
        const QFileInfo info(source);
        if (info.isDir()) {
            // Held by its own type until open() has succeeded, then moved into the general pointer
            // that follow() reads from.
            auto folder = std::make_unique<FolderSource>(source, speed, ports.time);
            QString error;
            if (!folder->open(&error)) {
                io.err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), error));
                return ExitRefused;
            }
            messages = std::move(folder);
        } else if (info.isFile()) {
            if (speedSet) return io.usage(QStringLiteral("--speed は記録のフォルダーにだけ使えます。"), command);
            messages = std::make_unique<FileSource>(source);
        } else {
            io.err(QStringLiteral("%1: ソース「%2」は URL（http:// か https://）でも、ファイルやフォルダーでもありません。\n")
                       .arg(QLatin1String(kProgram), source));
            // A path that does not exist is treated like an unreadable feed, with ExitRefused and
            // no pointer to the help.
            return ExitRefused;
        }
    }
    TripBook book;
    QString error;
    // The trips are opened after the source has been settled, so a mistake in the source is told
    // before any fault of the feed.
    if (!book.open(positional.at(0), date, &error)) {
        io.err(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), error));
        return ExitRefused;
    }
    // The book and the source belong to this function and live until follow() returns.
    return follow(book, what, *messages, ports.board(), ports.interrupt, out, err);
}

// Fetches messages from a URL into a folder. It shares the polling options with follow but never
// asks for the board, so it needs no running カザミ.
int recordCommand(Io &io, const Ports &ports, const QStringList &rest, QIODevice &out, QIODevice &err)
{
    const QString command = QStringLiteral("record");
    QStringList positional;
    PollTiming timing = ports.timing ? *ports.timing : PollTiming();
    // Negative means no limit: recording goes on until it is interrupted.
    qint64 forMs = -1;
    for (Options o{rest}; o.i < rest.size(); ++o.i) {
        const QString &a = rest.at(o.i);
        QString v;
        if (o.is(QStringLiteral("--for"))) {
            // The value is stored within the condition, and durationMs() returns either -1 or a
            // positive number, so what passes is a real limit.
            if (!o.value(QStringLiteral("--for"), &v) || (forMs = durationMs(v)) < 0)
                return io.usage(QStringLiteral("--for には時間（例 90、30m、2h、1h30m）を続けてください。"), command);
        } else if (o.is(QStringLiteral("--interval"))) {
            int status = 0;
            if (!intervalOption(io, o, command, &timing, &status)) return status;
        } else if (a.startsWith(QLatin1String("--")) && a != QLatin1String("--")) {
            return io.usage(QStringLiteral("record に「%1」というオプションはありません。").arg(a), command);
        } else if (a != QLatin1String("--")) {
            positional.append(a);
        }
    }
    if (positional.size() != 2) return io.usage(QStringLiteral("record には URL とフォルダーを続けてください。"), command);
    const QUrl url(positional.at(0), QUrl::StrictMode);
    // The scheme is tested besides the QUrl checks, since an address of another scheme can be
    // valid and have a host.
    if (!isUrl(positional.at(0)) || !url.isValid() || url.host().isEmpty())
        return io.usage(QStringLiteral("「%1」は http:// か https:// の URL ではありません。").arg(positional.at(0)), command);
    HttpSource source(url, timing, ports.time, ports.interrupt);
    // The limit becomes a point in time on the clock of the ports, the same one the source is
    // given. "90s" sets it 90000 ms from now.
    if (forMs > 0) source.setDeadline(ports.time.now().addMSecs(forMs));
    return record(source, positional.at(1), ports.interrupt, out, err);
}

} // namespace

// Takes the arguments without the program's name and returns the exit code. The order matters:
// general help and version, then unknown commands, then a command's help, and only then the
// arguments of the command itself.
int run(const QStringList &args, const Ports &ports, QIODevice &out, QIODevice &err)
{
    Io io(out, err);
    if (args.isEmpty()) return io.usage(QStringLiteral("コマンドを指定してください。"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    // Comes before the check against kCommands, which does not contain these words.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        io.out(generalHelp());
        return ExitOk;
    }
    if (command == QLatin1String("--version")) {
        io.out(QStringLiteral("kazami-ctl %1\n").arg(appinfo::versionText()));
        return ExitOk;
    }
    if (!kCommands.contains(command)) return io.usage(QStringLiteral("「%1」というコマンドはありません。").arg(command));
    // Help wins wherever it stands among the arguments: "route 12 --help" prints the text and sets
    // no route.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        io.out(commandHelp(command));
        return ExitOk;
    }

    // The button commands take no option: one is named as such, not read as a missing argument.
    static const QStringList buttons{"route", "next", "back", "clear", "night", "backlight", "tape", "status"};
    // A lone "-" is let through and refused by the command as an ordinary argument. The commands
    // left out of the list read their options themselves.
    if (buttons.contains(command))
        for (const QString &a : rest)
            if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
                return io.usage(QStringLiteral("%1 に「%2」というオプションはありません。").arg(command, a), command);
    if (command == QLatin1String("route")) {
        // Tested before the digits, so that a surplus argument is named as such whatever the first
        // two look like.
        if (rest.size() > 2)
            return io.usage(QStringLiteral("route には系統と区間だけを続けてください（余分な「%1」）。").arg(rest.at(2)), command);
        if (rest.isEmpty()) return io.usage(QStringLiteral("route には系統と区間を続けてください。"), command);
        if (!isNumber(rest.at(0), 5))
            return io.usage(QStringLiteral("系統「%1」は1〜5桁の数字ではありません。").arg(rest.at(0)), command);
        const QString section = rest.value(1, QStringLiteral("1"));
        if (!isNumber(section, 3))
            return io.usage(QStringLiteral("区間「%1」は0〜999の数字ではありません。").arg(section), command);
        // The route goes as text, so "007" keeps its zeros; the section goes as a number, and
        // "007" there is 7. Values of 0 or above 300 are passed on as given, for the board to
        // settle.
        return io.answer(ports.board().call(QStringLiteral("SetRoute"), {rest.at(0), section.toInt()}));
    }
    if (command == QLatin1String("next") || command == QLatin1String("back")) {
        if (!rest.isEmpty()) return io.usage(QStringLiteral("%1 に引数はいりません。").arg(command), command);
        return io.answer(ports.board().call(command == QLatin1String("next") ? QStringLiteral("Forward") : QStringLiteral("Back")));
    }
    if (command == QLatin1String("clear")) return switchCommand(io, ports, command, rest, QStringLiteral("Clear"));
    if (command == QLatin1String("night")) return switchCommand(io, ports, command, rest, QStringLiteral("NightFare"));
    if (command == QLatin1String("backlight")) {
        const QStringList states{QStringLiteral("off"), QStringLiteral("on1"), QStringLiteral("on2")};
        // The position in the list is the number sent to the board: off 0, on1 1, on2 2. The order
        // of states is therefore part of the call. A missing or surplus argument becomes -1 and
        // gets the same message as an unknown word.
        const int state = rest.size() == 1 ? int(states.indexOf(rest.first().toLower())) : -1;
        if (state < 0) return io.usage(QStringLiteral("backlight には off、on1、on2 のどれかを続けてください。"), command);
        return io.answer(ports.board().call(QStringLiteral("Backlight"), {state}));
    }
    if (command == QLatin1String("tape")) {
        // value(0) gives an empty string when there is no argument, so no method is chosen and the
        // usage message follows.
        const QString v = rest.value(0);
        const QString method = v == QLatin1String("next")   ? QStringLiteral("TapeNext")
                               : v == QLatin1String("back") ? QStringLiteral("TapeBack")
                               : v == QLatin1String("stop") ? QStringLiteral("TapeStop")
                                                            : QString();
        if (rest.size() != 1 || method.isEmpty())
            return io.usage(QStringLiteral("tape には next、back、stop のどれかを続けてください。"), command);
        return io.answer(ports.board().call(method));
    }
    if (command == QLatin1String("status")) {
        if (!rest.isEmpty()) return io.usage(QStringLiteral("status に引数はいりません。"), command);
        BoardState s;
        const Answer a = ports.board().state(&s);
        // A failure goes to the error device alone, so a program reading the JSON from standard
        // output gets nothing instead of half a document.
        if (!a.ok()) return io.answer(a);
        io.out(QString::fromUtf8(QJsonDocument(stateJson(s)).toJson(QJsonDocument::Indented)));
        return ExitOk;
    }
    if (command == QLatin1String("wait-stop")) {
        QStringList positional;
        // A negative timeout is how waitForStop() is told to wait without end.
        int timeoutMs = -1;
        for (int i = 0; i < rest.size(); ++i) {
            const QString &a = rest.at(i);
            if (a == QLatin1String("--timeout") || a.startsWith(QLatin1String("--timeout="))) {
                const QString v = a.contains(QLatin1Char('=')) ? a.mid(a.indexOf(QLatin1Char('=')) + 1) : rest.value(++i);
                bool ok = false;
                const double seconds = v.toDouble(&ok);
                // The limit of seven days is 604800 s, or 604800000 ms, which fits an int. Zero is
                // allowed: the stop is looked up once, and the wait ends almost at once if it is
                // not shown.
                if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400 * 7)
                    return io.usage(QStringLiteral("--timeout には秒数（例 10）を続けてください。"), command);
                timeoutMs = int(std::lround(seconds * 1000));
            } else if (a.startsWith(QLatin1String("--"))) {
                return io.usage(QStringLiteral("wait-stop に「%1」というオプションはありません。").arg(a), command);
            } else {
                positional.append(a);
            }
        }
        // The tests run from left to right: the count guards first(), and the digits guard
        // toInt(). "005" is accepted as stop 5, while "0" and "302" are refused. A negative number
        // has one dash, so it arrives here as positional and fails the digit test.
        if (positional.size() != 1 || !isNumber(positional.first(), 3) || positional.first().toInt() < 1 ||
            positional.first().toInt() > 301)
            return io.usage(QStringLiteral("wait-stop には停留所のレコード番号（1〜301）を続けてください。"), command);
        return io.answer(ports.board().waitForStop(positional.first().toInt(), timeoutMs));
    }
    if (command == QLatin1String("follow")) return followCommand(io, ports, rest, out, err);
    if (command == QLatin1String("record")) return recordCommand(io, ports, rest, out, err);
    // Only drive is left: unknown names were refused above, and the branches for the other
    // commands have returned.
    return driveCommand(io, ports, rest, out, err);
}

} // namespace kz::ctl
