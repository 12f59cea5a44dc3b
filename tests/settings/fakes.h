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
#include "settings/plugindescription.h"
#include "settings/optionvalues.h"
#include "settings/settingsfile.h"
#include "preview/pluginhost.h"

#include "records.h"

#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <functional>

// The console as the settings see it: a backlight state, a state record, a preview area and a call log.
struct FakeConsole : kz::ConsoleState, kz::BacklightPort, kz::PreviewArea {
    int selected = 0; // the backlight's state
    kz::CtrlDataInfo state{0, 1, 0, 0, 0, 1200, 3000};
    QStringList log;
    std::function<void()> onApply; // sees the options at the moment ApplyBacklight runs

    int backlightState() const override { return selected; }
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
    // The preview area: its size and company list as the page left them.
    QSize previewSize{220, 93};
    QStringList companies;
    void setPreviewSize(int width, int height) override
    {
        previewSize = QSize(width, height);
        log << QStringLiteral("setPreviewSize(%1,%2)").arg(width).arg(height);
    }
    void clearCompanies() override
    {
        companies.clear();
        log << QStringLiteral("clearCompanies");
    }
    void addCompanies(const QStringList &names) override
    {
        companies << names;
        log << QStringLiteral("addCompanies(%1)").arg(names.join(u'|'));
    }
};

// Everything the settings work on. The settings file lives in a temporary folder.
struct Rig {
    explicit Rig(const QString &folder = QString())
    {
        const QString exeFolder = folder.isEmpty() ? dir.path() : folder;
        file.setLocation(exeFolder, QStringLiteral("kazami"), dir.filePath(QStringLiteral("config")));
        values.setLabel10(QStringLiteral("2026/12/19"));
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
    kztest::SetClock clock;
    kz::Form1 panel{boxPort, dialogs, desktop, clock};
    FakeConsole console;
    kz::preview::PluginHost tickets;
    kz::PluginDescription description{tickets, &console};
    kz::OptionApplier applier{values, panel, &console, &description};
    kz::frmOption dlg{values, applier, cust, dialogs, boxPort, desktop, description, &console};
    kz::SettingsFile file{panel, applier, console, cust, boxPort};
};

