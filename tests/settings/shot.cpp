// Shows the options dialog on one page, for looking at its layout: settings_shot PAGE [SOUNDFRAME] [open]
// "open" selects the individual panel pictures and the ticket preview so that every frame shows.
#include "fakeports.h"
#include "preview/pluginhost.h"
#include "settings/optionapplier.h"
#include "settings/plugindescription.h"
#include "panel/form1.h"
#include "platform/fonts.h"
#include "settings/frmoption.h"
#include "settings/optionvalues.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kz::installFontSubstitutions();
    const QStringList args = app.arguments();
    const int page = args.size() > 1 ? args[1].toInt() : 0;
    kz::CustColors cust{};
    kz::OptionValues values;
    kztest::PanelPorts ports;
    kz::Form1 panel(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    kz::OptionApplier applier(values, panel);
    kz::preview::PluginHost tickets;
    kz::PluginDescription description(tickets);
    kz::frmOption dlg(values, applier, cust, ports.dialogs, ports.boxes, ports.desktop, description);
    if (args.contains(QStringLiteral("open"))) {
        values.setOption3(1, -1);
        values.setChkUseSeiriPrev(1);
        values.setCheck3(0, 1);
        values.setCheck3(3, 1);
    }
    dlg.showPage(page);
    if (args.size() > 2 && args[2] == QStringLiteral("0")) {
        dlg.findChild<QWidget *>(QStringLiteral("Option5_0"))->setFocus();
        QMetaObject::invokeMethod(dlg.findChild<QObject *>(QStringLiteral("Option5_0")), "click");
    }
    dlg.move(20, 20);
    dlg.show();
    return app.exec();
}
