#pragma once
// Stand-ins for the program's edges: those of coreports.h, the companion's dialogs and the desktop.
// Each records what was asked and answers as the test sets it.
#include "coreports.h"

#include "companion/companion.h"
#include "platform/desktop.h"

namespace kztest {

// Each dialog answers through its function; one that is not set answers "cancelled".
struct FakeDialogs : kz::companion::Dialogs {
    std::function<qint32(qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero)> dlg100;
    std::function<qint32(const QString &text)> dlg110;
    std::function<qint32(kz::companion::DateRecord &)> dlg111;
    std::function<QString(const QString &filter, const QString &title)> fileDlg;
    std::function<QString(const QString &prompt)> folderDlg;
    std::function<qint32(quint32 &colour, kz::companion::CustomColours &custom)> chooseColor;

    qint32 Call_dlg100(QWidget *, qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero) override
    {
        return dlg100 ? dlg100(keta, zeroMode, shift, fillZero) : 0;
    }
    qint32 Call_dlg110(QWidget *, qint32, const QString &text) override { return dlg110 ? dlg110(text) : 0; }
    qint32 Call_dlg111(QWidget *, kz::companion::DateRecord &date) override { return dlg111 ? dlg111(date) : 0; }
    QString Kz3FileDlg(QWidget *, qint32, const QString &filter, const QString &, const QString &title) override
    {
        return fileDlg ? fileDlg(filter, title) : QString();
    }
    QString Kz3FolderDlg(QWidget *, const QString &prompt) override { return folderDlg ? folderDlg(prompt) : QString(); }
    qint32 Kz3ChooseColor(QWidget *, quint32 &colour, kz::companion::CustomColours &custom) override
    {
        return chooseColor ? chooseColor(colour, custom) : 0;
    }
};

struct RecordingDesktop : kz::Desktop {
    int moves = 0;
    QStringList opened;
    void startSystemMove(QWidget &) override { ++moves; }
    void openFolder(const QString &path) override { opened << path; }
};

// The ports a panel needs.
struct PanelPorts {
    RecordingBoxes boxes;
    FakeDialogs dialogs;
    RecordingDesktop desktop;
    SetClock clock;
};

} // namespace kztest
