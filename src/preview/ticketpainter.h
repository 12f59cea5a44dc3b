#pragma once
// The one routine that paints a laid-out ticket.
#include "preview/ticketlayout.h"

#include <QImage>

class QPainter;

namespace kz::preview {

// Paints the ticket with its top-left corner at the painter's origin, clipped to the ticket.
void paintTicket(QPainter &painter, const TicketLayout &layout);

// The ticket's picture as an area of area (device-independent pixels) shows it: as it is when it
// fits, else scaled down whole to fit, keeping its proportions, smoothed from the full picture and
// made at the screen's own pixels (dpr) so that it stays sharp there.
QImage fitPicture(const QImage &ticket, const QSize &area, qreal dpr = 1.0);

// layoutTicket, then paintTicket.
void drawTicket(QPainter &painter, const TicketPlugin &plugin, const TicketRequest &request);

} // namespace kz::preview
