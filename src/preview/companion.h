#pragma once
// The companion library: the program's own dialogs, byte-wise code-page-932 text operations and
// the ticket drawing. Every dialog is modal; tests replace them through the hooks below.
#include <QString>

#include <array>
#include <functional>

class QWidget;
class QPainter;

namespace kz::companion {

// Text, measured in code-page-932 bytes.
qint32 LenB_ASCII(const QString &text);
// count bytes from the 1-based byte position start (fewer at the end, empty beyond it).
QString MidB_ASCII(const QString &text, qint32 start, qint32 count);

// Digit settings of a cell with `keta` positions; the three values come back as the dialog left
// them. 1 means confirmed.
qint32 Call_dlg100(QWidget *owner, qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero);
// Information box with the text (lines ended by CR LF).
qint32 Call_dlg110(QWidget *owner, qint32 kind, const QString &text);

struct DateRecord {
    qint16 year = 0;
    qint16 month = 0;
    qint16 day = 0;
};
// Date chooser; nonzero when a date was chosen (then the record holds it).
qint32 Call_dlg111(QWidget *owner, DateRecord &date);

// File chooser. filter: description NUL pattern NUL ... NUL. Empty when cancelled.
QString Kz3FileDlg(QWidget *owner, qint32 flags, const QString &filter, const QString &initialName,
                   const QString &title);
// Folder chooser; empty when cancelled.
QString Kz3FolderDlg(QWidget *owner, const QString &prompt);
// Colour chooser starting from colour (0x00BBGGRR) with the seventeen custom colours, which the
// chooser may change. Nonzero when a colour was chosen.
using CustomColours = std::array<qint32, 17>;
qint32 Kz3ChooseColor(QWidget *owner, quint32 &colour, CustomColours &custom);

// Ticket drawing, filled by the ticket preview.
struct TicketRequest {
    QString plugin;
    QString stopName;
    QString date;
    QString time;
    qint32 route = 0;
    qint16 ticketNo = 0;
    qint16 recordNo = 0;
    qint16 company = -1;
};
qint32 KZ4_DrawSeiriken(QPainter &painter, const TicketRequest &request);

// Test hooks: a set hook answers in place of the real dialog; an empty one restores the dialog.
struct Hooks {
    std::function<qint32(qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero)> dlg100;
    std::function<qint32(const QString &text)> dlg110;
    std::function<qint32(DateRecord &)> dlg111;
    std::function<QString(const QString &filter, const QString &title)> fileDlg;
    std::function<QString(const QString &prompt)> folderDlg;
    std::function<qint32(quint32 &colour, CustomColours &custom)> chooseColor;
    std::function<qint32(const TicketRequest &)> drawSeiriken;
};
Hooks &hooks();

// Splits a NUL-separated filter into (description, pattern) pairs.
QList<QPair<QString, QString>> parseFilter(const QString &filter);

} // namespace kz::companion
