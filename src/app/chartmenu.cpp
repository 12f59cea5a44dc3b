/*
 * Adds one item to the boards' right-click menu that opens a chart of the current route's fares.
 * The part registered here reads the fare state twice: while a menu is being built, to enable the
 * item, and again on the click, to fill the chart. A separate connection moves the marked row in a
 * window that already exists.
 */
#include "app/chartmenu.h"

#include "app/boards.h"
#include "chart/chartpainter.h"
#include "chart/chartwindow.h"
#include "console/fareoperation.h"
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "fare/fullfaretable.h"
#include "platform/appinfo.h"
#include "settings/optionvalues.h"
#include "panel/form1.h"
#include "panel/mdegit.h"

#include <QMenu>

#include <memory>

namespace kz {

void attachFareChart(Boards &boards, FareOperation &operation, const FareData &fares, const Form1 &panel,
                     const OptionValues &options)
{
    // One window, made when first asked for and kept with the menu's part for the program's life.
    auto window = std::make_shared<std::unique_ptr<chart::ChartWindow>>();
    // The signal's record counts from 1 and the chart's rows from 0, so record 1 marks row 0.
    // Before the first click there is no window and the signal is dropped; the click takes the
    // mark from CurrentIndex instead.
    QObject::connect(&operation, &FareOperation::stopShown, &operation, [window](int record) {
        if (*window) (*window)->setMarkedRow(record - 1);
    });
    // The lambda holds references, so operation, fares, panel and options must outlive the menu
    // part.
    boards.addMenuPart([window, &operation, &fares, &panel, &options](QMenu &menu, Boards::Style) {
        menu.addSeparator();
        QAction *a = menu.addAction(QStringLiteral("運賃表..."));
        a->setEnabled(fares.state.RecordCount > 0);
        if (!a->isEnabled()) a->setToolTip(QStringLiteral("系統を設定すると、その運賃表を開けます"));
        QObject::connect(a, &QAction::triggered, &operation, [window, &operation, &fares, &panel, &options] {
            chart::ChartOptions o;
            o.kind = operation.nightFare() ? chart::FareKind::Night : chart::FareKind::Normal;
            o.title = chart::defaultTitle(fares.state.RouteText, o.kind);
            o.zeroMode = panel.Degit(1) ? panel.Degit(1)->ZeroMode() : 0;
            o.markedRow = fares.state.CurrentIndex;
            if (!*window) *window = std::make_unique<chart::ChartWindow>();
            // The fares as the board holds them; every ticket from the whole table beside the route's file.
            const QString hy3 = fareFileName(appinfo::withTrailingSlash(options.fareFolder()), fares.state.RouteText);
            // Loaded on the click, so a table file changed meanwhile is picked up at the next
            // opening.
            const fare::FullFareTable full = fare::FullFareTable::load(fare::FullFareTable::pathBeside(hy3));
            (*window)->setChart(chart::fromFareTables(fares.table, fares.state.RecordCount, full), o);
            (*window)->show();
            (*window)->raise();
            (*window)->activateWindow();
        });
    });
}

} // namespace kz
