#pragma once
// Stand-ins for the edges that code on Qt Core and Gui reaches (no widgets): message boxes, the
// waits, the clock and the ticket drawing. Each records what was asked and answers as the test sets it.
#include "platform/clock.h"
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

// A clock that stands where the test puts it.
struct SetClock : kz::Clock {
    QDateTime time{QDate(2026, 3, 14), QTime(9, 26, 53)};
    QDateTime now() const override { return time; }
};

} // namespace kztest
