#pragma once
// The ticket preview's plug-in host: describes a ticket plug-in and draws the numbered ticket of the
// stop shown. Plug-ins are files of data (a declarative layout); nothing in them is run.
#include <QString>
#include <QStringList>

#include <array>

class QPainter;

namespace kz::preview {

struct TicketRequest {
    QString plugin;
    QString stopName;
    QString date; // "MM-dd-yyyy" (the system date) or "yyyy/MM/dd" (a fixed date)
    QString time; // "HH:mm:ss"
    qint32 route = 0;
    qint16 ticketNo = 0;
    qint16 recordNo = 0;
    qint16 company = -1; // position in the company list, -1 when none is chosen
};

// The fourteen 32-bit fields the host fills for a valid plug-in.
struct PlgInfo {
    qint32 Reserved = 0; // the format version of the plug-in
    qint32 PrevWidth = 0;
    qint32 PrevHeight = 0;
    qint32 CanDate = 0;
    qint32 CanTime = 0;
    qint32 CanRouteNo = 0;
    qint32 CanStopName = 0;
    qint32 CanBarcode = 0;
    qint32 BarcodeCount = 0;
    qint32 RouteMax = 0;
    qint32 BarcodeMode = 0;
    qint32 StopFrom = 0;
    qint32 StopTo = 0;
    qint32 CorpCount = 0;

    friend bool operator==(const PlgInfo &, const PlgInfo &) = default;
};

class TicketDrawer {
public:
    virtual ~TicketDrawer() = default;
    // Draws the ticket into the painter; nonzero when it was drawn.
    virtual qint32 KZ4_DrawSeiriken(QPainter &painter, const TicketRequest &request) = 0;
};

// The whole host, as the options page sees it. The text box and the drop-down list of the
// companion's operations are the text and the list of names the caller shows.
class TicketHost : public TicketDrawer {
public:
    // 0 when the path is not a valid plug-in (info untouched), else 1 with the fields filled.
    virtual qint32 KZ4_GetPlgInfo(const QString &path, PlgInfo &info) = 0;
    // The plug-in's comment becomes the box's text (empty for no valid plug-in).
    virtual void KZ4_SetPlgComment(const QString &path, QString &box) = 0;
    // The plug-in's company names are added to the list.
    virtual void KZ4_SetCorpAddList(const QString &path, QStringList &list) = 0;
};

// The lines of the options page's property list for a plug-in's fields: six, or ten with a barcode.
QStringList propertyLines(const PlgInfo &info);

} // namespace kz::preview
