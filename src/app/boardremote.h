#pragma once
// The board's service wired to the program: the console's buttons pressed for it, the waits and
// boxes that tell it the console takes no input or that a procedure failed, and its offer on the
// session bus once the windows are painted.
#include "dbus/boardcontrol.h"
#include "platform/msgbox.h"
#include "platform/waits.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class QWidget;

namespace kz {

class Backlight;
class FareOperation;
class Form1;
class frmCtl;
namespace bus { class BoardService; }

// The waits, counted: while a handler waits (the lamp test, a sound waited for, a repaint pass in
// the middle of a display), user input is held back and the console takes no button.
class WatchedWaits final : public Waits {
public:
    explicit WatchedWaits(Waits &inner) : m_inner(inner) {}
    void repaintPass() override;
    void blockingWait(int milliseconds) override;
    void blockingWaitUntil(const std::function<bool()> &done) override;
    // A timed wait runs (the lamp test, a sound waited for).
    bool waiting() const { return m_blocking > 0; }
    // Only a repaint pass runs: a display is under way and ends at once.
    bool repainting() const { return m_repaints > 0 && m_blocking == 0; }
    // Told at each wait's start and end; `idle` when no wait runs any more.
    std::function<void(bool idle)> changed;

private:
    void tell();
    Waits &m_inner;
    int m_repaints = 0;
    int m_blocking = 0;
};

// The message boxes, which tell the service first: a method's caller hears of the failure before
// the box waits for the operator.
class ReportingBoxes final : public MessageBoxes {
public:
    explicit ReportingBoxes(MessageBoxes &inner) : m_inner(inner) {}
    MbResult show(const MessageBoxRequest &request) override;
    void setService(bus::BoardService *service) { m_service = service; }

private:
    MessageBoxes &m_inner;
    bus::BoardService *m_service = nullptr;
};

// The console's buttons, pressed as the operator would: refused while the button is disabled or
// the console takes no input.
class ConsoleBoardControl final : public bus::BoardControl {
public:
    ConsoleBoardControl(FareOperation &operation, frmCtl &console, Form1 &panel, Backlight &backlight,
                        const WatchedWaits &waits);

    Refusal refusal(Command command) const override;
    void setRoute(const QString &route, int section) override;
    void step(int direction) override;
    void setDisplayClear(bool on) override;
    void setNightFare(bool on) override;
    void setBacklight(int state) override;
    void tapeNext() override;
    void tapeBack() override;
    void tapeStop() override;
    void setDelay(int seconds) override;
    State state() const override;
    // Where a delay set goes (the LCD board).
    std::function<void(int)> delayShown;

private:
    int m_delay = 0;
    FareOperation &m_op;
    frmCtl &m_console;
    Form1 &m_panel;
    Backlight &m_backlight;
    const WatchedWaits &m_waits;
};

// The service with its control, offered on the session bus after the windows have first painted.
class BoardRemote : public QObject {
public:
    BoardRemote(FareOperation &operation, frmCtl &console, Form1 &panel, Backlight &backlight, WatchedWaits &waits,
                ReportingBoxes &boxes);
    ~BoardRemote() override;

    // Takes the name once every window has painted, so that the start does not wait for the bus.
    void offerWhenPainted(std::initializer_list<QWidget *> windows);
    // Takes the name now; false, and the reason on standard error, when another board holds it or
    // there is no session bus.
    bool offer();
    bool offered() const { return m_offered; }
    bus::BoardService *service() const { return m_service.get(); }
    // The boards that show the delay a client sets.
    void setDelayShown(std::function<void(int)> shown) { m_control.delayShown = std::move(shown); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConsoleBoardControl m_control;
    WatchedWaits &m_waits;
    std::unique_ptr<bus::BoardService> m_service;
    ReportingBoxes &m_boxes;
    QSet<QObject *> m_unpainted;
    bool m_offered = false;
    bool m_tried = false;
    bool m_appFiltered = false;
};

} // namespace kz
