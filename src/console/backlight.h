#pragma once
// The backlight: each state has its panel picture and its ticket-number colour.
#include <QString>

namespace kz {

class Form1;
class MessageBoxes;
class OptionValues;

class Backlight {
public:
    Backlight(OptionValues &options, Form1 &panel, MessageBoxes &boxes);

    // state 0 OFF, 1 ON1, 2 ON2.
    void ApplyBacklight(int state);

    // True when path names an existing ordinary file (a folder or an empty path is none).
    static bool FileExists(const QString &path);
    // The text of the error box for an error number.
    static QString errorText(int number);

private:
    OptionValues &m_options;
    Form1 &m_panel;
    MessageBoxes &m_boxes;
};

} // namespace kz
