#pragma once
// Stand-ins for the program's edges: message boxes, the companion's dialogs, the desktop, the
// waits and the ticket drawing. Each records what was asked and answers as the test sets it.
#include "companion/companion.h"
#include "platform/desktop.h"
#include "platform/msgbox.h"
#include "platform/waits.h"
#include "preview/ticket.h"

#include <QList>

#include <functional>

namespace kztest {

// Records every box; a Yes/No box is answered No unless the answer says Yes.
struct RecordingBoxes : kz::MessageBoxes {
    QList<kz::MessageBoxRequest> shown;
    kz::MbResult answer = kz::MbResult::Ok;
    std::function<void()> onShow;
    kz::MbResult show(const kz::MessageBoxRequest &r) override
    {
        shown << r;
        if (onShow) onShow();
        return r.buttons == kz::MbButtons::YesNo && answer == kz::MbResult::Ok ? kz::MbResult::No : answer;
    }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};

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

// Waits that return at once, recording what was asked.
struct InstantWaits : kz::Waits {
    QList<int> waited;
    std::function<void(int)> onWait;
    std::function<void()> onRepaint;
    void repaintPass() override
    {
        if (onRepaint) onRepaint();
    }
    void blockingWait(int ms) override
    {
        waited << ms;
        if (onWait) onWait(ms);
    }
    void blockingWaitUntil(const std::function<bool()> &) override {}
};

// Records every drawing; with a host to forward to, that host draws.
struct RecordingTickets : kz::preview::TicketDrawer {
    QList<kz::preview::TicketRequest> calls;
    kz::preview::TicketDrawer *forward = nullptr;
    qint32 KZ4_DrawSeiriken(QPainter &painter, const kz::preview::TicketRequest &r) override
    {
        calls << r;
        return forward ? forward->KZ4_DrawSeiriken(painter, r) : 1;
    }
};

// The ports a panel needs.
struct PanelPorts {
    RecordingBoxes boxes;
    FakeDialogs dialogs;
    RecordingDesktop desktop;
};

} // namespace kztest
