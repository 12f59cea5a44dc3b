#pragma once
// The ticket plug-in format (*.4SP): a UTF-8 text of sections and "key = value" lines that
// describes the ticket and the elements drawn on it, in order. Reading it is pure: bytes in, a
// plug-in or the first error out, every size and count bounded.
#include "preview/ticket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace kz::preview {

// The limits that the authors' page documents; characters are counted as code points.
inline constexpr int kFormatVersion = 1;
inline constexpr qint64 kMaxPluginBytes = 1024 * 1024;
inline constexpr int kMaxSize = 2000;      // ticket width and height, pixels
inline constexpr int kMaxElements = 64;
inline constexpr int kMaxBarcodes = 8;
inline constexpr int kMaxNumbers = 4;
// What all elements together may cover, in pixels (an element's w x h, a box's outline alone when
// it is not filled, a line's length x width): three of the largest tickets. With the counts above
// it keeps a ticket's drawing bounded whatever its elements are.
inline constexpr qint64 kMaxCoverage = 3LL * kMaxSize * kMaxSize;
inline constexpr int kMaxCompanies = 64;
inline constexpr int kMaxCompanyChars = 64;
inline constexpr int kMaxLineChars = 4096;
inline constexpr int kMaxCommentChars = 8192;
inline constexpr int kMaxTemplateChars = 1024; // a text or a barcode's data, as written and as filled in
inline constexpr int kMaxTextChars = 256;      // what a [text] shows once its placeholders are filled in
inline constexpr int kMaxFormatChars = 64;     // a date or time format
inline constexpr int kMaxFontChars = 64;

// Characters as the user counts them: code points, a surrogate pair being one.
qsizetype codePoints(const QString &text);

// A text with placeholders, split once when the plug-in is read.
struct TemplatePiece {
    enum Kind { Literal, Stop, Date, Time, Route, Ticket, Record, Company } kind = Literal;
    QString text; // the literal, or the date/time format
    int digits = 0; // numbers: at least this many digits, zero-filled
    friend bool operator==(const TemplatePiece &, const TemplatePiece &) = default;
};
using Template = QList<TemplatePiece>;

// Splits "{stop}前 {date:yyyy年M月d日}" into pieces; nullopt and the reason for an unknown or
// unclosed placeholder.
std::optional<Template> parseTemplate(const QString &text, QString *why = nullptr);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

enum class Align { Left, Center, Right };

// Colours as 0xRRGGBB.
struct TextElement {
    Rect box;
    Template text;
    QString font;
    int size = 12; // pixels
    bool bold = false;
    Align align = Align::Left;
    quint32 colour = 0x000000;
};

// The large ticket number: its text is fitted to fill the box.
struct NumberElement {
    Rect box;
    Template text;
    QString font;
    bool bold = true;
    Align align = Align::Center;
    quint32 colour = 0x000000;
};

struct LineElement {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 1;
    quint32 colour = 0x000000;
};

struct BoxElement {
    Rect box;
    int width = 1; // 0: no outline
    quint32 colour = 0x000000;
    std::optional<quint32> fill;
};

enum class Symbology { Code128, Code39, Nw7, Itf, Ean13, Ean8, Qr, DataMatrix, Pdf417 };
// The names a plug-in writes ("code128", "nw7", "qr" ...), in the order of the enumeration.
const QStringList &symbologyNames();

struct BarcodeElement {
    Rect box;
    Symbology symbology = Symbology::Code128;
    Template data;
    quint32 colour = 0x000000;
};

using Element = std::variant<TextElement, NumberElement, LineElement, BoxElement, BarcodeElement>;

// The pixels an element covers as the limit counts them.
qint64 coverage(const Element &element);

struct TicketPlugin {
    PlgInfo info;
    quint32 background = 0xFFFFFF;
    QString comment;
    QStringList companies;
    std::vector<Element> elements;
};

struct PluginError {
    int line = 0;  // 1-based; 0 for the file as a whole
    QString field; // the key or section at fault, if any
    QString message; // Japanese
    // "12 行目、項目 size: ..." (as the check tool prints it after the file name)
    QString text() const;
};

using ParseResult = std::variant<TicketPlugin, PluginError>;
ParseResult parsePlugin(const QByteArray &bytes);

} // namespace kz::preview
