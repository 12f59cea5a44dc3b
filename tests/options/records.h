#pragma once
// Settings records for the tests.
#include "settings/optionrecords.h"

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
