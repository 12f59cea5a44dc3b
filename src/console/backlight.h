#pragma once
// The backlight: each state has its panel picture and its ticket-number colour. It holds the state
// itself; the console's buttons show it.
#include "settings/consoleport.h"

#include <QObject>
#include <QString>

namespace kz {

class Form1;
class MessageBoxes;
class OptionValues;

class Backlight : public QObject, public BacklightPort {
    Q_OBJECT
public:
    Backlight(const OptionValues &options, Form1 &panel, MessageBoxes &boxes, QObject *parent = nullptr);

    // 0 OFF (at start), 1 ON1, 2 ON2.
    int backlightState() const override { return m_state; }
    // Shows the state (bounded to 0..2) on the panel and makes it the current one.
    void ApplyBacklight(int state) override;

    // True when path names an existing ordinary file (a folder or an empty path is none).
    static bool FileExists(const QString &path);
    // The text of the error box for an error number.
    static QString errorText(int number);

signals:
    void stateChanged(int state);

private:
    const OptionValues &m_options;
    Form1 &m_panel;
    MessageBoxes &m_boxes;
    int m_state = 0;
};

} // namespace kz
