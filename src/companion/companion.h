#pragma once
// The companion library: the program's own dialogs, byte-wise code-page-932 text operations and
// the system query. Every dialog is modal and reached through the Dialogs port, so that tests
// stand in answers of their own.
#include <QList>
#include <QPair>
#include <QString>

#include <array>

class QWidget;

namespace kz::companion {

// Text, measured in code-page-932 bytes.
qint32 LenB_ASCII(const QString &text);
// count bytes from the 1-based byte position start (fewer at the end, empty beyond it).
QString MidB_ASCII(const QString &text, qint32 start, qint32 count);

// Splits a NUL-separated filter into (description, pattern) pairs.
QList<QPair<QString, QString>> parseFilter(const QString &filter);

// The name of the running system, as the version box and the speech set-up show it.
QString GetOsInfo();

struct DateRecord {
    qint16 year = 0;
    qint16 month = 0;
    qint16 day = 0;
};

// The chooser's seventeen custom colours (0x00BBGGRR).
using CustomColours = std::array<qint32, 17>;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Digit settings of a cell with `keta` positions; the three values come back as the dialog
    // left them. 1 means confirmed.
    virtual qint32 Call_dlg100(QWidget *owner, qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero) = 0;
    // Information box with the text (lines ended by CR LF).
    virtual qint32 Call_dlg110(QWidget *owner, qint32 kind, const QString &text) = 0;
    // Date chooser; nonzero when a date was chosen (then the record holds it).
    virtual qint32 Call_dlg111(QWidget *owner, DateRecord &date) = 0;
    // File chooser. filter: description NUL pattern NUL ... NUL. Empty when cancelled.
    virtual QString Kz3FileDlg(QWidget *owner, qint32 flags, const QString &filter, const QString &initialName,
                               const QString &title) = 0;
    // Folder chooser; empty when cancelled.
    virtual QString Kz3FolderDlg(QWidget *owner, const QString &prompt) = 0;
    // Colour chooser starting from colour (0x00BBGGRR) with the custom colours, which the chooser
    // may change. Nonzero when a colour was chosen.
    virtual qint32 Kz3ChooseColor(QWidget *owner, quint32 &colour, CustomColours &custom) = 0;
};

// The real dialogs.
class QtDialogs final : public Dialogs {
public:
    qint32 Call_dlg100(QWidget *owner, qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero) override;
    qint32 Call_dlg110(QWidget *owner, qint32 kind, const QString &text) override;
    qint32 Call_dlg111(QWidget *owner, DateRecord &date) override;
    QString Kz3FileDlg(QWidget *owner, qint32 flags, const QString &filter, const QString &initialName,
                       const QString &title) override;
    QString Kz3FolderDlg(QWidget *owner, const QString &prompt) override;
    qint32 Kz3ChooseColor(QWidget *owner, quint32 &colour, CustomColours &custom) override;
};

} // namespace kz::companion
