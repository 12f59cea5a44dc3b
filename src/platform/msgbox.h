#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace kz {

enum class MbIcon { None, Information, Question, Warning, Critical };
enum class MbButtons { Ok, YesNo };
enum class MbResult { Ok, Yes, No };

struct MessageBoxRequest {
    QWidget *parent = nullptr;
    QString text;
    QString title; // already completed with the application's title when empty
    MbIcon icon = MbIcon::None;
    MbButtons buttons = MbButtons::Ok;
};

// Shows a modal message box. An empty title gives the application's title.
MbResult messageBox(const QString &text, const QString &title = QString(), MbIcon icon = MbIcon::None,
                    MbButtons buttons = MbButtons::Ok, QWidget *parent = nullptr);

// Tests replace the box; the handler's answer is returned to the caller. Passing an empty handler
// restores the real box.
using MessageBoxHandler = std::function<MbResult(const MessageBoxRequest &)>;
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace kz
