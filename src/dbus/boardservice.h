#pragma once
// The board on the session bus: name jp.kazami.Board1, object /jp/kazami/Board, interface
// jp.kazami.Board1 (docs/dbus.md). Each method presses the console's button through the
// BoardControl port, or answers an error while that button could not be pressed.
#include "dbus/boardcontrol.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace kz::bus {

class BoardAdaptor;

class BoardService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit BoardService(BoardControl &control, QObject *parent = nullptr);
    ~BoardService() override;

    // Exports the object and takes the name on the connection. False when another program holds
    // the name (or the bus refuses), with the reason in *message; nothing stays registered then.
    bool registerOn(const QDBusConnection &connection, QString *message);

    // Called by the control when a procedure that a method started fails, before the console
    // shows the message: the caller gets it as a Failed error at once.
    void reportFailure(const QString &message);
    // Called by the program each time the board shows a stop.
    void stopShown(int stop, const QString &name);
    // Called by the program when what the board or the console shows may have changed: each
    // property that did is sent in one PropertiesChanged.
    void boardChanged();
    // Called by the program when the console takes input again after a display: the calls that
    // came in meanwhile run then, in their order.
    void inputTaken();
    int queuedCalls() const { return int(m_queue.size()); }

    QString route() const { return m_control.state().route; }
    int section() const { return m_control.state().section; }
    int stop() const { return m_control.state().stop; }
    QString stopName() const { return m_control.state().stopName; }
    QStringList fares() const { return m_control.state().fares; }
    bool busy() const { return m_control.state().busy; }
    int stopCount() const { return m_control.state().stops; }
    bool displayClear() const { return m_control.state().displayClear; }
    bool nightFareOn() const { return m_control.state().nightFare; }
    int backlightState() const { return m_control.state().backlight; }
    bool announcements() const { return m_control.state().announcements; }
    int delay() const { return m_control.state().delay; }

    // The methods, as the adaptor hands them in.
    void SetRoute(const QString &route, int section);
    void Forward();
    void Back();
    void Clear(bool on);
    void NightFare(bool on);
    void Backlight(int state);
    void TapeNext();
    void TapeBack();
    void TapeStop();
    void SetDelay(int seconds);

private:
    friend class BoardAdaptor;

    void press(BoardControl::Command command, std::function<void()> run);
    void refuseArguments(const QString &message);
    void drain();
    QVariantMap properties() const;

    BoardControl &m_control;
    QDBusConnection m_connection{QString()};
    bool m_registered = false;
    // Calls whose procedure runs now, innermost last, each with whether it has been answered.
    struct Pending {
        QDBusConnection connection;
        QDBusMessage call;
        bool answered = false;
    };
    std::vector<Pending> m_pending;
    // Calls that wait for the end of a display or of the call before them, oldest first.
    struct Queued {
        QDBusConnection connection;
        QDBusMessage call;
        BoardControl::Command command;
        std::function<void()> run;
    };
    std::deque<Queued> m_queue;
    bool m_drainScheduled = false;
    QVariantMap m_sent; // the properties as last told
    BoardAdaptor *m_adaptor = nullptr;
};

// The interface on the bus. An adaptor rather than the object's own members, so that the
// standard Properties interface answers for jp.kazami.Board1 only.
class BoardAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "jp.kazami.Board1")
    Q_PROPERTY(QString Route READ route)
    Q_PROPERTY(int Section READ section)
    Q_PROPERTY(int Stop READ stop)
    Q_PROPERTY(QString StopName READ stopName)
    Q_PROPERTY(QStringList Fares READ fares)
    Q_PROPERTY(bool Busy READ busy)
    Q_PROPERTY(int StopCount READ stopCount)
    Q_PROPERTY(bool DisplayClear READ displayClear)
    Q_PROPERTY(bool NightFareOn READ nightFareOn)
    Q_PROPERTY(int BacklightState READ backlightState)
    Q_PROPERTY(bool Announcements READ announcements)
    Q_PROPERTY(int Delay READ delay)
public:
    explicit BoardAdaptor(BoardService *service) : QDBusAbstractAdaptor(service), m_s(*service) {}

    QString route() const { return m_s.route(); }
    int section() const { return m_s.section(); }
    int stop() const { return m_s.stop(); }
    QString stopName() const { return m_s.stopName(); }
    QStringList fares() const { return m_s.fares(); }
    bool busy() const { return m_s.busy(); }
    int stopCount() const { return m_s.stopCount(); }
    bool displayClear() const { return m_s.displayClear(); }
    bool nightFareOn() const { return m_s.nightFareOn(); }
    int backlightState() const { return m_s.backlightState(); }
    bool announcements() const { return m_s.announcements(); }
    int delay() const { return m_s.delay(); }

public slots:
    // The call's context is the service's, the object the adaptor belongs to.
    void SetRoute(const QString &route, int section) { m_s.SetRoute(route, section); }
    void Forward() { m_s.Forward(); }
    void Back() { m_s.Back(); }
    void Clear(bool on) { m_s.Clear(on); }
    void NightFare(bool on) { m_s.NightFare(on); }
    void Backlight(int state) { m_s.Backlight(state); }
    void TapeNext() { m_s.TapeNext(); }
    void TapeBack() { m_s.TapeBack(); }
    void TapeStop() { m_s.TapeStop(); }
    void SetDelay(int seconds) { m_s.SetDelay(seconds); }

signals:
    void StopChanged(int stop, const QString &name);

private:
    BoardService &m_s;
};

} // namespace kz::bus
