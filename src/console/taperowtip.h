#pragma once
// The tooltip of "送り" and "戻し": the row the button will speak next, looked up when the pointer
// rests on it, so that a user sees what comes before it is heard.
#include <QObject>
#include <QString>

class QAbstractButton;

namespace kz {

class TapePort;

// "送り" speaks the row after the current one, "戻し" the one before it.
QString tapeRowTip(const TapePort &tape, bool forward);

// Shows tapeRowTip() as the button's tooltip; owned by the button.
void attachTapeRowTip(QAbstractButton *button, const TapePort &tape, bool forward);

} // namespace kz
