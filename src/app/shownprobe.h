#pragma once
// For measuring the start: once every watched window has painted, prints "shown rss_kb=N" on
// standard output and leaves the event loop without the orderly end (nothing is saved).
#include <QObject>
#include <QSet>

class QWidget;

namespace kz {

class ShownProbe : public QObject {
public:
    explicit ShownProbe(std::initializer_list<QWidget *> windows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSet<QObject *> m_waiting;
};

// The resident memory of this process in KiB (0 when it cannot be read).
long residentKiB();

} // namespace kz
