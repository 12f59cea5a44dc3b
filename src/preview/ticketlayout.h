#pragma once
// A plug-in's elements resolved for one stop: the placeholders filled in and the barcodes encoded
// into module rectangles. Pure (no painting), so what a ticket shows can be checked as values.
#include "preview/ticketformat.h"

#include <QDate>
#include <QRectF>
#include <QSize>
#include <QTime>

namespace kz::preview {

// The date as the stop display hands it over: "MM-dd-yyyy" or "yyyy/MM/dd"; invalid otherwise.
QDate parseTicketDate(const QString &text);
QTime parseTicketTime(const QString &text);

// A date or time in a placeholder's format: yyyy yy M MM d dd ddd dddd for dates, H HH h hh (1-12
// with AP) m mm s ss AP for times; everything else, and text in single quotes, as it is.
QString formatTicketDate(const QDate &date, const QString &format);
QString formatTicketTime(const QTime &time, const QString &format);

// The text of a template for the request. A date or time that does not parse is shown as it came.
// company: the chosen position; -1 (or one beyond the list) means the first company, the ticket's
// own operator.
// At most kMaxTemplateChars characters: a longer text (a long stop name, say) is cut there, and
// *cut says so.
QString expand(const Template &t, const TicketRequest &request, const QStringList &companies, bool *cut = nullptr);

struct LaidText {
    Rect box;
    QString text;
    QString font;
    int size = 12;
    bool bold = false;
    Align align = Align::Left;
    quint32 colour = 0;
    bool fit = false; // the large number: scaled to fill the box
};

struct LaidBars {
    Rect box;
    quint32 colour = 0;
    QList<QRectF> modules; // ticket pixels
    QString error;         // why the data could not be encoded (then nothing is drawn)
};

using LaidItem = std::variant<LaidText, LineElement, BoxElement, LaidBars>;

struct TicketLayout {
    QSize size;
    quint32 background = 0xFFFFFF;
    std::vector<LaidItem> items;
};

// The first n characters of text (code points: a surrogate pair is never split).
QString firstCharacters(const QString &text, qsizetype n);

TicketLayout layoutTicket(const TicketPlugin &plugin, const TicketRequest &request);

// The most characters a symbology's data may hold, and why data breaks the symbology's rules
// (Japanese; empty when it keeps them).
int maxBarcodeChars(Symbology symbology);
QString barcodeDataError(Symbology symbology, const QString &data);

// Encodes data as the symbology and fits the modules into the box (whole pixels per module where
// the box allows it).
LaidBars encodeBarcode(Symbology symbology, const QString &data, const Rect &box);

} // namespace kz::preview
