#pragma once
// The board on the session bus: name jp.kazami.Board1, object /jp/kazami/Board, interface
// jp.kazami.Board1 (docs/dbus.md). Each method presses the console's button through the
// BoardControl port, or answers an error while that button could not be pressed.
#include "dbus/boardcontrol.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <vector>

namespace kz::bus {

class BoardService : public QObject, protected QDBusContext {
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

public slots:
    void SetRoute(const QString &route, int section);
    void Forward();
    void Back();
    void Clear(bool on);
    void NightFare(bool on);
    void Backlight(int state);
    void TapeNext();
    void TapeBack();
    void TapeStop();

signals:
    void StopChanged(int stop, const QString &name);

private:
    template <typename Run> void press(BoardControl::Command command, Run run);
    void refuseArguments(const QString &message);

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
};

} // namespace kz::bus
