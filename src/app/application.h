#pragma once
#include <QApplication>

namespace kz {

class MessageBoxes;

// The environment Qt is started in (the window system, how frames reach it), set before the
// application object exists; what the user set stands.
void prepareEnvironment();

// Handlers that expect failures report them themselves. Should an error still leave a handler, it
// is told in a message box and the program goes on, instead of ending in the middle of the user's work.
class KazamiApplication : public QApplication {
public:
    using QApplication::QApplication;
    // The boxes that tell such errors; until set, nothing is shown.
    void setMessageBoxes(MessageBoxes *boxes) { m_boxes = boxes; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    void report(int number, const QString &description);
    MessageBoxes *m_boxes = nullptr;
};

} // namespace kz
