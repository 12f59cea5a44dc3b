/*
 * Presses the operator console's buttons for clients on the session bus and tells them what the
 * board shows. ConsoleBoardControl finds the button for a command, gives the reason when it cannot
 * be pressed, clicks it, and puts the state together from the fare operation, the LED cells and
 * the backlight. WatchedWaits counts the waits that are running; refusal() and state() read those
 * counts, and its callback lets BoardRemote pass each change on. The service exists only after
 * offer() has registered it, so what reports to it tests for null first.
 */
#include "app/boardremote.h"

#include "console/backlight.h"
#include "console/fareoperation.h"
#include "console/frmctl.h"
#include "dbus/boardbus.h"
#include "dbus/boardservice.h"
#include "panel/form1.h"
#include "panel/mdegit.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace kz {

using Command = bus::BoardControl::Command;

// Idle needs both counts at zero, so the end of a nested wait is not taken for the end of all.
// With a blocking wait inside a repaint pass the counts run 1/0, 1/1, 1/0, 0/0, and only the last
// call passes true.
void WatchedWaits::tell()
{
    if (changed) changed(m_repaints == 0 && m_blocking == 0);
}

void WatchedWaits::repaintPass()
{
    ++m_repaints;
    tell();
    m_inner.repaintPass();
    --m_repaints;
    tell();
}

void WatchedWaits::blockingWait(int milliseconds)
{
    // Counted before tell(), so that a listener asking waiting() already sees this wait; below,
    // the count drops before tell() for the same reason.
    ++m_blocking;
    tell();
    m_inner.blockingWait(milliseconds);
    --m_blocking;
    tell();
}

void WatchedWaits::blockingWaitUntil(const std::function<bool()> &done)
{
    ++m_blocking;
    tell();
    m_inner.blockingWaitUntil(done);
    --m_blocking;
    tell();
}

MbResult ReportingBoxes::show(const MessageBoxRequest &request)
{
    // There is no service before offer() succeeds or after BoardRemote is gone; the box is then
    // simply shown.
    if (m_service) m_service->reportFailure(request.text);
    return m_inner.show(request);
}

ConsoleBoardControl::ConsoleBoardControl(FareOperation &operation, frmCtl &console, Form1 &panel, Backlight &backlight,
                                         const WatchedWaits &waits)
    : m_op(operation), m_console(console), m_panel(panel), m_backlight(backlight), m_waits(waits)
{
}

namespace {

// The announcement buttons by the names the console gives them.
QPushButton *tapeButton(const frmCtl &c, const char *name)
{
    // findChild() gives null when the console has no button of that name; refusal() then ends in
    // kDisabled unless an earlier check answers first.
    return c.findChild<QPushButton *>(QLatin1String(name));
}

// The button whose enabled state decides whether a command is possible. It need not be the one
// pressed: setRoute() goes through typeRoute(), and Option4(0) stands for all the backlight
// choices.
QPushButton *buttonOf(const frmCtl &c, Command command)
{
    switch (command) {
    case Command::SetRoute: return c.Command1(1);
    case Command::Forward: return c.Command2(1);
    case Command::Back: return c.Command2(0);
    case Command::Clear: return c.Check1();
    case Command::NightFare: return c.Check2();
    case Command::Backlight: return c.Option4(0);
    case Command::TapeNext: return tapeButton(c, "cmdTapeNext");
    case Command::TapeBack: return tapeButton(c, "cmdTapeBack");
    case Command::TapeStop: return tapeButton(c, "cmdTapeStop");
    }
    return nullptr;
}

// The names quoted in refusal messages. They are fixed here and not read from the buttons, so a
// new caption on the console has to be entered here too.
QString captionOf(Command command)
{
    switch (command) {
    case Command::SetRoute: return QStringLiteral("リセット");
    case Command::Forward: return QStringLiteral("データ送り");
    case Command::Back: return QStringLiteral("データ戻し");
    case Command::Clear: return QStringLiteral("表示消去");
    case Command::NightFare: return QStringLiteral("深夜料金");
    case Command::Backlight: return QStringLiteral("バックライト");
    case Command::TapeNext: return QStringLiteral("送り");
    case Command::TapeBack: return QStringLiteral("戻し");
    case Command::TapeStop: return QStringLiteral("■");
    }
    return QString();
}

} // namespace

// The first check that applies gives the answer: the busy states, then a repaint pass, then the
// button itself. During a lamp test the caller hears kBusy even if the button is disabled as well.
bus::BoardControl::Refusal ConsoleBoardControl::refusal(Command command) const
{
    // Input is held back while a handler waits; a dialog takes it for itself.
    if (m_op.lampTestRunning()) return {bus::error::kBusy, QStringLiteral("ランプテスト中のため押せません。")};
    if (m_waits.waiting())
        return {bus::error::kBusy, QStringLiteral("カザミが前の操作を終えていないため押せません（サウンドの終わりを待っています）。")};
    if (QApplication::activeModalWidget())
        return {bus::error::kBusy, QStringLiteral("カザミにメッセージかダイアログが開いているため押せません。")};
    // In the middle of a display: the call runs once it has ended.
    if (m_waits.repainting()) return {QString(), QString(), true};
    const QPushButton *button = buttonOf(m_console, command);
    // Records count from 1: with 20 held, Forward is refused at record 20 and Back at record 1,
    // although both buttons are enabled.
    if (button && button->isEnabled()) {
        // The button does nothing at the route's ends; the caller hears so.
        if (command == Command::Forward && m_op.stopRecord() >= m_op.recordsHeld())
            return {bus::error::kEndOfRoute, QStringLiteral("最後の停留所（%1）を表示中のため、これより先へは送れません。").arg(m_op.stopRecord())};
        if (command == Command::Back && m_op.stopRecord() <= 1)
            return {bus::error::kEndOfRoute, QStringLiteral("最初の停留所を表示中のため、これより前へは戻せません。")};
        return {};
    }
    const QString caption = captionOf(command);
    // From here only the wording differs, the code is kDisabled throughout. Display clear is named
    // first, and the tape commands skip the route message because they have one of their own.
    const bool tape = command == Command::TapeNext || command == Command::TapeBack || command == Command::TapeStop;
    QString message;
    if (m_op.displayClear())
        message = QStringLiteral("表示消去中のため「%1」は押せません。").arg(caption);
    else if (!m_op.enables().stepping && !tape)
        message = QStringLiteral("系統を設定する前は「%1」は押せません。").arg(caption);
    else if (tape)
        message = QStringLiteral("放送が使えないため「%1」は押せません（音声合成がないか、この系統の放送用データがありません）。").arg(caption);
    else
        message = QStringLiteral("いま「%1」は押せません。").arg(caption);
    return {bus::error::kDisabled, message};
}

void ConsoleBoardControl::setRoute(const QString &route, int section)
{
    m_op.typeRoute(route, QString::number(section));
}

// The direction is a flag, not a signed count: 0 clicks the back button and any other value, -1
// included, the forward one.
void ConsoleBoardControl::step(int direction) { m_console.Command2(direction ? 1 : 0)->click(); }

void ConsoleBoardControl::setDisplayClear(bool on)
{
    // A click toggles the box, so it is clicked only when its state differs; asking twice for the
    // same state does nothing. Clicking also runs the handlers an operator's click would run.
    if (m_console.Check1()->isChecked() != on) m_console.Check1()->click();
}

void ConsoleBoardControl::setNightFare(bool on)
{
    if (m_console.Check2()->isChecked() != on) m_console.Check2()->click();
}

// Out of range values are held to the three choices: -1 presses button 0 and 5 presses button 2.
void ConsoleBoardControl::setBacklight(int state) { m_console.Option4(qBound(0, state, 2))->click(); }
void ConsoleBoardControl::tapeNext() { buttonOf(m_console, Command::TapeNext)->click(); }
void ConsoleBoardControl::tapeBack() { buttonOf(m_console, Command::TapeBack)->click(); }
void ConsoleBoardControl::tapeStop() { buttonOf(m_console, Command::TapeStop)->click(); }

void ConsoleBoardControl::setDelay(int seconds)
{
    // Kept even when nothing shows the delay, since state() reports it.
    m_delay = seconds;
    if (delayShown) delayShown(seconds);
}

bus::BoardControl::State ConsoleBoardControl::state() const
{
    State s;
    // What the board shows, not what the console was last asked: a refused route, a step refused
    // for an overflow, the lamp test and display clear leave the board otherwise than asked.
    s.route = m_op.boardRoute();
    s.section = m_op.boardSection();
    s.stops = m_op.recordsHeld();
    s.stop = m_op.boardRecord();
    s.stopName = m_op.boardStopName();
    // Each cell as it reads by the LED cells' rules for 0, -1 and filling.
    for (int i = 1; i <= FareOperation::kCells; ++i) {
        const ShownCell c = m_op.cell(i);
        const M_Degit *d = m_panel.Degit(i);
        QString text;
        // A lit cell reads as all its digits on, so one of four digits gives "8888".
        if (c.kind == ShownCell::Kind::Lit) text = QString(d->Keta(), QLatin1Char('8'));
        else if (c.kind != ShownCell::Kind::Blank) {
            const QVariant v = c.kind == ShownCell::Kind::Fare ? QVariant::fromValue<qint16>(c.fare) : QVariant(c.text);
            // Only the last Keta() characters fit the cell: five characters in a four-digit cell
            // lose the first. Padding is trimmed afterwards, so that it still counts towards the
            // width.
            text = degit::cellText(v, d->ZeroMode(), d->FillZero(), d->Shift()).right(d->Keta()).trimmed();
        }
        // Blank cells are appended as empty text, which keeps cell i at index i - 1.
        s.fares.append(text);
    }
    // The same three conditions that refusal() answers with kBusy. A repaint pass alone is left
    // out, as a call is then only put off.
    s.busy = m_op.lampTestRunning() || m_waits.waiting() || QApplication::activeModalWidget();
    s.displayClear = m_op.displayClear();
    s.nightFare = m_op.nightFare();
    s.backlight = m_backlight.backlightState();
    s.announcements = buttonOf(m_console, Command::TapeNext)->isEnabled();
    s.delay = m_delay;
    return s;
}

BoardRemote::BoardRemote(FareOperation &operation, frmCtl &console, Form1 &panel, Backlight &backlight,
                         WatchedWaits &waits, ReportingBoxes &boxes)
    : m_control(operation, console, panel, backlight, waits), m_waits(waits), m_boxes(boxes)
{
    connect(&operation, &FareOperation::stopShown, this, [this, &operation](int record) {
        if (m_service) m_service->stopShown(record, operation.boardStopName());
    });
    // Whatever may change a property tells the service, which sends those that did.
    auto changed = [this] {
        if (m_service) m_service->boardChanged();
    };
    connect(&operation, &FareOperation::enablesChanged, this, changed);
    connect(&operation, &FareOperation::lampTestChanged, this, changed);
    connect(&operation, &FareOperation::nightFareChanged, this, changed);
    connect(&operation, &FareOperation::displayClearChanged, this, changed);
    connect(&backlight, &Backlight::stateChanged, this, changed);
    // The callback captures this, so the destructor has to take it back.
    m_waits.changed = [this](bool idle) {
        if (!m_service) return;
        if (idle) m_service->inputTaken();
        else m_service->boardChanged();
    };
}

BoardRemote::~BoardRemote()
{
    // The waits and the boxes are held by reference and may be used after this object. Without
    // these resets they would reach a destroyed object or service.
    m_waits.changed = nullptr;
    if (m_appFiltered) qApp->removeEventFilter(this);
    m_boxes.setService(nullptr);
}

void BoardRemote::offerWhenPainted(std::initializer_list<QWidget *> windows)
{
    for (QWidget *w : windows) {
        m_unpainted.insert(w);
        w->installEventFilter(this);
    }
    // A window that is never painted (minimised at once, say) does not keep the service away.
    QTimer::singleShot(5000, this, [this] {
        // Asks for m_tried and not m_offered, so that an attempt already refused is not repeated
        // by the timer.
        if (!m_tried) offer();
    });
}

bool BoardRemote::eventFilter(QObject *watched, QEvent *event)
{
    // A message box or dialog that opens or closes makes the console busy or free.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow() && static_cast<QWidget *>(watched)->isModal()) {
        // The filter runs before the window has handled the event. Waiting for the event loop lets
        // the service read activeModalWidget() once it has settled.
        QTimer::singleShot(0, this, [this] {
            if (m_service) m_service->boardChanged();
        });
        return false;
    }
    // remove() is true only for a window still on the list, so later paints, and those of other
    // widgets seen through the application's filter, pass by.
    if (event->type() == QEvent::Paint && m_unpainted.remove(watched)) {
        watched->removeEventFilter(this);
        // After what the paint queued (the bench's probe ends the start there).
        if (m_unpainted.isEmpty())
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { offer(); }); });
    }
    return false;
}

bool BoardRemote::offer()
{
    if (m_offered) return true;
    m_tried = true;
    auto refuse = [](const QString &why) {
        std::fprintf(stderr, "kazami: %sD-Bus からの操作はできません。\n", qPrintable(why));
        return false;
    };
    // Without an address and without the user's bus socket, connecting would launch a bus of its own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")))))
        return refuse(QStringLiteral("セッションバスがありません。"));
    // Held locally until registration succeeds; a refused service is destroyed here and m_service
    // stays null, so offer() can be tried again.
    auto service = std::make_unique<bus::BoardService>(m_control);
    QString why;
    if (!service->registerOn(QDBusConnection::sessionBus(), &why)) return refuse(why);
    m_service = std::move(service);
    m_boxes.setService(m_service.get());
    qApp->installEventFilter(this);
    m_appFiltered = true;
    m_offered = true;
    return true;
}

} // namespace kz
