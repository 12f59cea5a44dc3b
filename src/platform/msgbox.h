#pragma once
#include <QString>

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

// Modal message boxes, reached through this port so that tests answer them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MbResult show(const MessageBoxRequest &request) = 0;

    // Shows a box; an empty title gives the application's title.
    MbResult operator()(const QString &text, const QString &title = QString(), MbIcon icon = MbIcon::None,
                        MbButtons buttons = MbButtons::Ok, QWidget *parent = nullptr);
};

// The real boxes.
class QtMessageBoxes final : public MessageBoxes {
public:
    MbResult show(const MessageBoxRequest &request) override;
};

// The question before the orderly end; true when the user answered yes.
bool askToQuit(MessageBoxes &boxes, QWidget *parent);

} // namespace kz
