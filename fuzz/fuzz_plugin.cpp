// Fuzzes the ticket plug-in parser; a plug-in it accepts is laid out for a fixed stop and painted
// into an image of its size, as the preview area does. A refusal must say why.
#include "preview/ticketformat.h"
#include "preview/ticketlayout.h"
#include "preview/ticketpainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Painting text needs the application's font database; no display is needed for it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kz::preview;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ParseResult result = parsePlugin(bytes);
    if (const auto *e = std::get_if<PluginError>(&result)) {
        if (e->message.isEmpty() || e->line < 0 || e->text().isEmpty()) std::abort();
        // Lines are counted in the file: the error cannot lie past its last line.
        if (e->line > bytes.count('\n') + 1) std::abort();
        return 0;
    }
    const TicketPlugin &p = std::get<TicketPlugin>(result);
    if (p.info.PrevWidth < 1 || p.info.PrevWidth > kMaxSize || p.info.PrevHeight < 1 || p.info.PrevHeight > kMaxSize)
        std::abort();
    if (p.elements.size() > std::size_t(kMaxElements) || p.companies.size() > kMaxCompanies) std::abort();
    if (p.info.CorpCount != p.companies.size()) std::abort();
    // The limits that bound the drawing hold for every accepted plug-in.
    int barcodes = 0, numbers = 0;
    qint64 covered = 0;
    for (const Element &e : p.elements) {
        barcodes += std::holds_alternative<BarcodeElement>(e);
        numbers += std::holds_alternative<NumberElement>(e);
        covered += coverage(e);
    }
    if (barcodes > kMaxBarcodes || numbers > kMaxNumbers || covered > kMaxCoverage) std::abort();

    TicketRequest request;
    request.plugin = QStringLiteral("fuzz.4SP");
    request.stopName = QStringLiteral("中央駅前");
    request.date = QStringLiteral("2026/12/20");
    request.time = QStringLiteral("08:15:00");
    request.route = 12345;
    request.ticketNo = 7;
    request.recordNo = 3;
    request.company = 1;
    const TicketLayout layout = layoutTicket(p, request);
    if (layout.size != QSize(p.info.PrevWidth, p.info.PrevHeight)) std::abort();
    if (layout.items.size() != p.elements.size()) std::abort();
    for (const LaidItem &item : layout.items)
        if (const auto *t = std::get_if<LaidText>(&item); t && !t->fit && codePoints(t->text) > kMaxTextChars) std::abort();

    QImage image(layout.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintTicket(painter, layout);
    return 0;
}
