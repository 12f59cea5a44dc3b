/*
 * Drives SetOptionInfo, SetProp and SetPanelDefaults of the applier on a fresh Rig per test and
 * checks where the settings end up. SetOptionInfo moves a record into the option values and the
 * dialog, while SetProp carries those values on to the panel's labels, cells and strip. Both call
 * ApplyBacklight on the fake console partway or at the end, so its log and its onApply hook show
 * what was already in place at that moment. The order of assignment is part of what is tested,
 * because an error leaves the earlier settings applied.
 */
#include "tst_settings.h"

#include "fakes.h"

#include "panel/chimeictl.h"
#include "panel/mdegit.h"

#include <QLabel>
#include <QTest>

using namespace kz;

namespace {

// Reads the text colour from the label's palette. Option colours keep red in the lowest byte, so
// 0x332211 is expected here as QColor(0x11, 0x22, 0x33).
QColor labelColour(const Form1 &panel, int i)
{
    return panel.lblSeiriNum(i)->palette().color(QPalette::WindowText);
}

} // namespace

// A field that either direction dropped would break the equality, provided its value in
// changedRecords differs from the default.
void TestApplying::getReturnsWhatSetApplied()
{
    Rig rig;
    const OptionInfo info = changedRecords().option;
    rig.applier.SetOptionInfo(info);
    QVERIFY(rig.applier.GetOptionInfo() == info);
}

// The rows follow the order in which SetOptionInfo reaches the fields. The string is just a key
// for the test body: one that matched no branch would leave the record valid and end in QFAIL.
void TestApplying::setOptionInfoStopsAt380_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("numbering list 12") << QStringLiteral("Combo2");
    QTest::newRow("column list 150") << QStringLiteral("Combo4_4");
    QTest::newRow("font list 5") << QStringLiteral("Combo3");
    QTest::newRow("check box 3") << QStringLiteral("Check4");
}

void TestApplying::setOptionInfoStopsAt380()
{
    QFETCH(QString, field);
    Rig rig;
    OptionInfo info = changedRecords().option;
    if (field == QLatin1String("Combo2")) info.panel.Combo2 = 12;
    if (field == QLatin1String("Combo4_4")) info.degit.Combo4[4] = 150;
    if (field == QLatin1String("Combo3")) info.chimei.Combo3 = 5;
    if (field == QLatin1String("Check4")) info.chimei.Check4 = 3;
    try {
        rig.applier.SetOptionInfo(info);
        QFAIL("no error");
    } catch (const KzError &e) {
        QCOMPARE(e.number(), 380);
    }
    const OptionValues &v = rig.values;
    // Everything before the bad field is set, nothing after it.
    QCOMPARE(v.Text2(0), QStringLiteral("/data/運賃"));
    QCOMPARE(v.Command5(2), 0x070809u);
    // The bad numbering list stops the run before the backlight call, so the log is empty and
    // Command8(0) still has its default grey. Later rows get further, which is why this branch
    // returns early.
    if (field == QLatin1String("Combo2")) {
        QCOMPARE(v.Combo2(), 0);
        QCOMPARE(v.Check2(), 0);
        QCOMPARE(v.Option3(1), 0);
        QVERIFY(rig.console.log.isEmpty());
        QCOMPARE(v.Command8(0), 0x808080u);
        return;
    }
    QCOMPARE(rig.console.log, QStringList{QStringLiteral("ApplyBacklight(0)")});
    QCOMPARE(v.Command8(0), 0x112233u);
    QCOMPARE(v.Check3(3), 1);
    // Index 4 is assigned before index 3: the bad Combo4(4) leaves Combo4(3) at 0, although the
    // record holds 7 for it. The strip colours come later still, so Command9(1) keeps 0x00FFFF.
    if (field == QLatin1String("Combo4_4")) {
        QCOMPARE(v.Combo4(4), 0);
        QCOMPARE(v.Combo4(3), 0);
        QCOMPARE(v.Command9(1), 0x00FFFFu);
        return;
    }
    QCOMPARE(v.Combo4(3), 7);
    QCOMPARE(v.Command9(1), 0xFFFFFFu);
    QCOMPARE(v.Check4(), 0);
    QCOMPARE(v.txtSelectSound(0), QString());
    // The font list goes in before the check box, so its good value 4 survives when Check4 is the
    // bad field.
    if (field == QLatin1String("Check4")) QCOMPARE(v.Combo3(), 4);
}

void TestApplying::backlightIsAppliedAfterThePanelOptions()
{
    Rig rig;
    rig.console.selected = 2;
    QList<quint32> seen;
    QString seenPicture;
    // The hook copies the values during the call, since by the time SetOptionInfo returns the cell
    // colours have been replaced too.
    rig.console.onApply = [&] {
        seen << rig.values.Command5(2) << rig.values.Command8(0);
        seenPicture = rig.values.txtSelectPanel(0);
    };
    rig.applier.SetOptionInfo(changedRecords().option);
    QCOMPARE(rig.console.log, QStringList{QStringLiteral("ApplyBacklight(2)")});
    // The panel options of the records are in place, the cell colours not yet.
    QCOMPARE(seen, (QList<quint32>{0x070809u, 0x808080u}));
    QCOMPARE(seenPicture, QStringLiteral("/p/off.png"));
}

void TestApplying::setOptionInfoRaisesTheClickRules()
{
    Rig rig;
    // Starting from the current options keeps the other fields at their defaults, so the changes
    // seen below come from the few set here. A chosen option button is -1, a ticked check box 1.
    OptionInfo info = rig.applier.GetOptionInfo();
    info.panel.Option3[0] = 0;
    info.panel.Option3[1] = -1;
    info.degit.Check3[0] = 1;
    info.degit.Command8 = {0x010101, 0x020202, 0x030303};
    info.seiriken.chkUseSeiriPrev = 1;
    rig.applier.SetOptionInfo(info);
    for (int k = 0; k < 3; ++k) {
        QWidget *frame = rig.control(QStringLiteral("Frame6_%1").arg(k));
        // The dialog is never shown, so isVisible() would be false for its children whatever the
        // rules did; isHidden() reports the frame's own state.
        QVERIFY(!frame->isHidden() && frame->isEnabled());
    }
    QVERIFY(rig.control(QStringLiteral("Combo4_0"))->isEnabled());
    QVERIFY(rig.control(QStringLiteral("Check3_4"))->isEnabled());
    // Check3[0] unlocks its own list, not the neighbouring one.
    QVERIFY(!rig.control(QStringLiteral("Combo4_1"))->isEnabled());
    QVERIFY(!rig.control(QStringLiteral("Frame10"))->isHidden());
    QCOMPARE(rig.control<M_Degit>(QStringLiteral("M_Degit1"))->BaseForeColor(), 0x020202u);
}

void TestApplying::setPropLabels()
{
    Rig rig;
    rig.values.setCheck1(0);
    rig.values.setCombo2(3);
    rig.applier.SetProp();
    for (int i = 1; i <= 40; ++i) QVERIFY(rig.panel.lblSeiriNum(i)->isHidden());
    // Hidden labels are numbered all the same.
    QCOMPARE(rig.panel.lblSeiriNum(1)->text(), QStringLiteral("な し"));
    QCOMPARE(rig.panel.lblSeiriNum(2)->text(), QStringLiteral("２"));
    QCOMPARE(rig.panel.lblSeiriNum(40)->text(), QStringLiteral("４０"));

    // The greyed state 2 shows the labels just as 1 would. With list entry 0 and Check2 ticked,
    // label 1 changes from the "none" text to a zero-padded full-width number.
    rig.values.setCheck1(2);
    rig.values.setCombo2(0);
    rig.values.setCheck2(1);
    rig.applier.SetProp();
    for (int i = 1; i <= 40; ++i) QVERIFY(!rig.panel.lblSeiriNum(i)->isHidden());
    QCOMPARE(rig.panel.lblSeiriNum(1)->text(), QStringLiteral("０１"));
}

void TestApplying::setPropLabelColourFollowsTheBacklightButton_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("state");
    QTest::newRow("OFF") << 0 << QColor(0x11, 0x22, 0x33) << 0;
    QTest::newRow("ON1") << 1 << QColor(0x44, 0x55, 0x66) << 1;
    QTest::newRow("ON2") << 2 << QColor(0x77, 0x88, 0x99) << 2;
}

void TestApplying::setPropLabelColourFollowsTheBacklightButton()
{
    QFETCH(int, selected);
    QFETCH(QColor, colour);
    QFETCH(int, state);
    Rig rig;
    rig.values.setCommand5(0, 0x332211);
    rig.values.setCommand5(1, 0x665544);
    rig.values.setCommand5(2, 0x998877);
    rig.console.selected = selected;
    QColor atApply;
    // Label 40 is the last one, so finding its new colour here means the backlight call did not
    // run ahead of the colouring.
    rig.console.onApply = [&] { atApply = labelColour(rig.panel, 40); };
    rig.applier.SetProp();
    for (int i : {1, 17, 40}) QCOMPARE(labelColour(rig.panel, i), colour);
    // The backlight comes last, with its state.
    QCOMPARE(atApply, colour);
    QCOMPARE(rig.console.log, QStringList{QStringLiteral("ApplyBacklight(%1)").arg(state)});
}

void TestApplying::setPropCellsAndStrip()
{
    Rig rig;
    rig.values.setCommand8(0, 0x010203);
    rig.values.setCommand8(1, 0x040506);
    rig.values.setCommand8(2, 0x070809);
    rig.values.setCommand9(0, 0x0A0B0C);
    rig.values.setCommand9(1, 0x0D0E0F);
    rig.values.setCheck4(2);
    // Mode 3 and bold are set beforehand so that the -1 and the plain font below must come from
    // SetProp and not from the strip's initial state.
    rig.panel.ChimeiCtl()->setFontMode(3);
    rig.panel.ChimeiCtl()->setFontBold(true);
    rig.applier.SetProp();
    QList<M_Degit *> cells;
    for (int i = 1; i <= 40; ++i) cells << rig.panel.Degit(i);
    // The two time cells share the colours of the 40 numbered ones: Command8 gives background,
    // base and digit colour in that order.
    cells << rig.panel.TimeDegit(0) << rig.panel.TimeDegit(1);
    for (const M_Degit *cell : cells) {
        QCOMPARE(cell->BackColor(), 0x010203u);
        QCOMPARE(cell->BaseForeColor(), 0x040506u);
        QCOMPARE(cell->DegitForeColor(), 0x070809u);
    }
    const ChimeiCtl_B *strip = rig.panel.ChimeiCtl();
    QCOMPARE(strip->BackColor(), 0x0A0B0Cu);
    QCOMPARE(strip->ForeColor(), 0x0D0E0Fu);
    QCOMPARE(strip->FontMode(), -1); // no font rule chosen
    QVERIFY(!strip->FontBold());     // a greyed box is not bold
    rig.values.setCheck4(1);
    rig.values.setCombo3(1);
    rig.applier.SetProp();
    QVERIFY(strip->FontBold());
    QCOMPARE(strip->FontMode(), 1);
}

void TestApplying::panelDefaults()
{
    Rig rig;
    rig.values.setCheck1(0);
    rig.values.setCommand5(0, 0x123456);
    // A red 10 by 10 picture replaces the panel's picture and slot 2, so a reset that skipped
    // either would fail the comparison with slot 0, which the test leaves alone.
    QPixmap other(10, 10);
    other.fill(Qt::red);
    rig.panel.setPicture(other);
    rig.panel.setImgRes(2, other);
    rig.applier.SetPanelDefaults();
    QCOMPARE(rig.values.Check1(), 1);
    QCOMPARE(rig.values.Command5(0), 0xFFFFFFu);
    QCOMPARE(rig.values.Command5(1), 0xC0FFC0u);
    QCOMPARE(rig.values.Command5(2), 0x80C0FFu);
    const QImage builtIn = rig.panel.imgRes(0).toImage();
    QCOMPARE(builtIn.size(), QSize(634, 235));
    QCOMPARE(rig.panel.Picture().toImage(), builtIn);
    QCOMPARE(rig.panel.imgRes(1).toImage(), builtIn);
    QCOMPARE(rig.panel.imgRes(2).toImage(), builtIn);
    // Then SetProp: labels shown, numbered 1 to 40, white for OFF.
    QVERIFY(!rig.panel.lblSeiriNum(1)->isHidden());
    QCOMPARE(rig.panel.lblSeiriNum(40)->text(), QStringLiteral("４０"));
    QCOMPARE(labelColour(rig.panel, 1), QColor(Qt::white));
    QCOMPARE(rig.console.log, QStringList{QStringLiteral("ApplyBacklight(0)")});
}
