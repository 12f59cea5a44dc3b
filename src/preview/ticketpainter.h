#pragma once
// The one routine that paints a laid-out ticket.
#include "preview/ticketlayout.h"

class QPainter;

namespace kz::preview {

// Paints the ticket with its top-left corner at the painter's origin, clipped to the ticket.
void paintTicket(QPainter &painter, const TicketLayout &layout);

// layoutTicket, then paintTicket.
void drawTicket(QPainter &painter, const TicketPlugin &plugin, const TicketRequest &request);

} // namespace kz::preview
