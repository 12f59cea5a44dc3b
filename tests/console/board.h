#pragma once
// A complete fare operation on the real (off-screen) panel, with recording edges and a folder of
// fare data files.
#include "fakeports.h"
#include "fakes.h"
#include "hy3.h"

#include "console/backlight.h"
#include "console/fareoperation.h"
#include "fare/faretable.h"
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "settings/optionvalues.h"

#include <QTemporaryDir>

namespace kztest {

struct Board {
    QTemporaryDir dir;
    EventLog log;
    RecordingBoxes boxes;
    FakeDialogs dialogs;
    RecordingDesktop desktop;
    InstantWaits waits;
    SetClock clock;
    RecordingTickets tickets;
    kz::FareData fares;
    kz::OptionValues options;
    kz::Form1 panel{boxes, dialogs, desktop, clock};
    RecordingSound sound{log};
    RecordingTape tape{log};
    kz::FareOperation op{fares, options, panel, sound, tape, boxes, waits, clock, tickets};

    Board()
    {
        options.setText2(0, dir.path());
        options.setText2(1, dir.path() + QStringLiteral("/tape"));
        options.setTxtSelectSound(0, QStringLiteral("route.wav"));
        options.setTxtSelectSound(1, QStringLiteral("key.wav"));
        panel.ResetFareCells();
    }

    void writeRoute(int route, const QList<Hy3Stop> &stops, int count = -100000)
    {
        writeFile(dir.filePath(QStringLiteral("%1.hy3").arg(route)), hy3(stops, count));
    }

    // Types a route and a section on the keypad and presses "リセット".
    void setRoute(const QString &route, const QString &section) { op.typeRoute(route, section); }

    QVariant cell(int i) const { return panel.Degit(i)->Value(); }
    int cellInt(int i) const { return panel.Degit(i)->Value().toInt(); }

    // What the strip shows, compared with a strip that was given `text`.
    bool stripShows(const QString &text) const
    {
        kz::ChimeiCtl_B reference;
        reference.setForeColor(panel.ChimeiCtl()->ForeColor());
        reference.setBackColor(panel.ChimeiCtl()->BackColor());
        reference.setAppearance(panel.ChimeiCtl()->Appearance());
        reference.SetChimei(text);
        return reference.strip() == panel.ChimeiCtl()->strip();
    }
};

} // namespace kztest
