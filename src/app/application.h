#pragma once
#include <QApplication>

namespace kz {

// Handlers that expect failures report them themselves. Should an error still leave a handler, it
// is told in a message box and the program goes on, instead of ending in the middle of the user's work.
class KazamiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kz
