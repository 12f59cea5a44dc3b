#pragma once
// The ticket preview's plug-in host: draws the numbered ticket of the stop shown.
#include <QString>

class QPainter;

namespace kz::preview {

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

class TicketDrawer {
public:
    virtual ~TicketDrawer() = default;
    // Draws the ticket into the painter; nonzero when it was drawn.
    virtual qint32 KZ4_DrawSeiriken(QPainter &painter, const TicketRequest &request) = 0;
};

// Until the plug-in host reads ticket layouts, nothing is drawn.
class NoTickets final : public TicketDrawer {
public:
    qint32 KZ4_DrawSeiriken(QPainter &, const TicketRequest &) override { return 0; }
};

} // namespace kz::preview
