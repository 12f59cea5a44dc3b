#pragma once
// The settings subsystem on its real panel and dialog, with a console that only keeps its state.
#include "fakeports.h"

#include "panel/form1.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "companion/companion.h"
#include "settings/consoleport.h"
#include "settings/frmoption.h"
#include "settings/optionapplier.h"
#include "settings/optionvalues.h"
#include "settings/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

// The console as the settings see it: a backlight selection, a state record and a call log.
struct FakeConsole : kz::ConsolePort {
    int selected = 0; // selected backlight button, -1 for none
    kz::CtrlDataInfo state{0, 1, 0, 0, 0, 1200, 3000};
    QStringList log;
    std::function<void()> onApply; // sees the options at the moment ApplyBacklight runs

    int currentBacklightState() const override { return selected == 0 ? 0 : selected == 1 ? 1 : 2; }
    bool backlightSelected(int s) const override { return selected == s; }
    void ApplyBacklight(int s) override
    {
        log << QStringLiteral("ApplyBacklight(%1)").arg(s);
        if (onApply) onApply();
    }
    void GetCtrlDataInfo(kz::CtrlDataInfo &info) override { info = state; }
    void SetCtrlDataInfo(const kz::CtrlDataInfo &info) override
    {
        // The console moves first, then sets its speed bar, whose range is 1 to 2000.
        state.Left = info.Left;
        state.Top = info.Top;
        if (info.HScroll0 < 1 || info.HScroll0 > 2000) throw kz::KzError(kz::err::InvalidPropertyValue);
        state = info;
        log << QStringLiteral("SetCtrlDataInfo");
    }
};

// Everything the settings work on. The settings file lives in a temporary folder.
struct Rig {
    explicit Rig(const QString &folder = QString())
    {
        dlg.setConsolePort(&console);
        const QString exeFolder = folder.isEmpty() ? dir.path() : folder;
        file.setLocation(exeFolder, QStringLiteral("kazami"), dir.filePath(QStringLiteral("config")));
        values.setLabel10(QStringLiteral("2026/12/19"));
        applier.setConsolePort(&console);
        applier.setPluginPage(&dlg);
    }
    QStringList messages() const
    {
        QStringList m;
        for (const auto &b : boxes) m << b.text;
        return m;
    }
    QByteArray fileBytes() const
    {
        QFile f(file.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray &bytes) const
    {
        QFile f(file.path());
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    template <typename W = QWidget>
    W *control(const QString &name) const
    {
        return dlg.findChild<W *>(name);
    }

    QTemporaryDir dir;
    kz::CustColors cust{};
    kz::OptionValues values;
    kztest::RecordingBoxes boxPort;
    QList<kz::MessageBoxRequest> &boxes = boxPort.shown;
    kztest::FakeDialogs dialogs;
    kztest::RecordingDesktop desktop;
    kz::Form1 panel{boxPort, dialogs, desktop};
    FakeConsole console;
    kz::OptionApplier applier{values, panel};
    kz::frmOption dlg{values, applier, cust, dialogs, boxPort, desktop};
    kz::SettingsFile file{panel, applier, console, cust, boxPort};
};

// Records of every kind away from their start values, all valid for the controls they go to.
inline kz::SettingsRecords changedRecords()
{
    kz::SettingsRecords r;
    kz::OptionInfo &o = r.option;
    o.path.Text2 = {QStringLiteral("/data/運賃"), QStringLiteral("/data/放送")};
    o.panel.Check1 = 0;
    o.panel.Command5 = {0x010203, 0x040506, 0x070809};
    o.panel.Combo2 = 11;
    o.panel.Check2 = 1;
    o.panel.Option3 = {0, -1, 0, -1, 0, -1, -1, 0}; // by index: per state, the user picture for OFF and ON2, built-in for ON1
    o.panel.txtSelectPanel = {QStringLiteral("/p/off.png"), QStringLiteral("/p/on1.bmp"), QString()};
    o.degit.Command8 = {0x112233, 0x445566, 0x778899};
    o.degit.Check3 = {1, 0, 1, 1, 1};
    o.degit.Combo4 = {39, 0, 5, 7, 149};
    o.chimei.Command9 = {0x000000, 0xFFFFFF};
    o.chimei.Combo3 = 4;
    o.chimei.Check4 = 1;
    for (int i = 0; i <= 10; ++i)
        if (i != 2) o.sound.txtSelectSound[size_t(i)] = QStringLiteral("/snd/音%1.wav").arg(i);
    o.sound.Option2 = {0, -1, 0, -1};
    o.sound.Option6 = {-1, 0};
    o.sound.Option7 = {0, -1};
    o.sound.Combo1 = 149;
    o.seiriken.chkUseSeiriPrev = 1;
    o.seiriken.txtSeiriPlgDir = QStringLiteral("/plg/none.4SP");
    o.seiriken.Option4 = {0, 0, -1};
    o.seiriken.Label10 = QStringLiteral("2027/01/09");
    r.ctrl = kz::CtrlDataInfo{1, 250, 30, 1, 1, 4500, 6000};
    r.form = kz::FormInfo{1500, 750};
    for (int i = 0; i < 17; ++i) r.cust[size_t(i)] = 0x10101 * (i + 1);
    for (int i = 0; i < 40; ++i)
        r.cells[size_t(i)] = kz::DegitCellInfo{qint16(i % 4), qint16((i + 1) % 4), qint16(i % 5)};
    return r;
}
