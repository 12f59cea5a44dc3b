#include "tst_settings.h"

#include "fakes.h"

#include "platform/cp932.h"

#include <QTest>

using namespace kz;

void TestLayout::freshSaveIsTheExactLayout()
{
    Rig rig;
    rig.applier.SetPanelDefaults();
    rig.panel.move(10, 20);
    rig.file.SaveIni();
    QVERIFY(rig.messages().isEmpty());

    const QByteArray date = "0a00" + QByteArray("2026/12/19").toHex();
    const QByteArray options =
        "0000 0000"                                          // PathInfo: two empty folders
        "0100 ffffff00 c0ffc000 ffc08000 0000 0000"          // labels on, OFF/ON1/ON2 colours, mode 0, no zero
        "ffff 0000 ffff 0000 ffff 0000 ffff 0000"            // built-in pictures: Option3 0,1,7,6,3,2,4,5
        "0000 0000 0000"                                     // three picture files
        "80808000 96969600 f8d27200"                         // DegitInfo colours
        "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"  // information numbers off, lists at 0
        "80808000 ffff0000 ffff 0000"                        // ChimeiInfo: grey, yellow, no font rule, not bold
        "0000 0000 ffff 0000 0000 ffff 0000 0000"            // SoundInfo: sounds 0, 1; Option2 0/1; Option6 0/1; sound 7; column 1
        "0000 0000 0000 ffff 0000 ffff 0000"                 // sounds 8-10; Option2 2/3; Option7 0/1
        "0000 0000 0000 0000"                                // sounds 3-6
        "0000 0000 ffff 0000 0000";                          // SeirikenInfo: preview off, no plug-in, date mode 0
    const QByteArray tail =
        "0000 01000000 00000000 0000 0000 b0040000 b80b0000" // CtrlDataInfo from the console
        "96000000 2c010000"                                  // FormInfo: 10 x 15, 20 x 15 twips
        + QByteArray(68 * 2, '0') + "2800" + QByteArray(240 * 2, '0');
    const QByteArray bytes = rig.fileBytes();
    QCOMPARE(bytes.toHex(), QByteArray::fromHex(options + date + tail).toHex());
    QCOMPARE(bytes.size(), 488);

    // With every text empty the file is 478 bytes; the last 340 have fixed places from the end.
    rig.values.setLabel10(QString());
    rig.file.SaveIni();
    QCOMPARE(rig.fileBytes().toHex(), QByteArray::fromHex(options + "0000" + tail).toHex());
    QCOMPARE(rig.fileBytes().size(), 478);
}

void TestLayout::everyFieldAtItsPlace()
{
    // Every field holds its own marker, so a field written or read in another's place shows.
    SettingsRecords r;
    OptionInfo &o = r.option;
    o.path.Text2 = {QStringLiteral("A"), QStringLiteral("B")};
    o.panel.Check1 = 0x11;
    o.panel.Command5 = {0x12, 0x13, 0x14};
    o.panel.Combo2 = 0x15;
    o.panel.Check2 = 0x16;
    for (int i = 0; i < 8; ++i) o.panel.Option3[size_t(i)] = qint16(0x20 + i);
    o.panel.txtSelectPanel = {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")};
    o.degit.Command8 = {0x31, 0x32, 0x33};
    for (int i = 0; i < 5; ++i) {
        o.degit.Check3[size_t(i)] = qint16(0x40 + i);
        o.degit.Combo4[size_t(i)] = qint16(0x50 + i);
    }
    o.chimei = ChimeiInfo{{0x61, 0x62}, 0x63, 0x64};
    for (int i = 0; i <= 10; ++i)
        if (i != 2) o.sound.txtSelectSound[size_t(i)] = QString(QChar(u'a' + i));
    o.sound.Option2 = {0x70, 0x71, 0x72, 0x73};
    o.sound.Option6 = {0x74, 0x75};
    o.sound.Option7 = {0x76, 0x77};
    o.sound.Combo1 = 0x78;
    o.seiriken = SeirikenInfo{0x81, QStringLiteral("P"), {0x82, 0x83, 0x84}, QStringLiteral("Q")};
    r.ctrl = CtrlDataInfo{0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97};
    r.form = FormInfo{0xA1, 0xA2};
    for (int i = 0; i < 17; ++i) r.cust[size_t(i)] = 0xB0 + i;
    for (int i = 0; i < 40; ++i) r.cells[size_t(i)] = DegitCellInfo{qint16(i), qint16(0x40 + i), qint16(0x80 + i)};

    QByteArray want;
    auto i16 = [&](int v) { want.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto i32 = [&](int v) { i16(v & 0xFFFF); i16(v >> 16); };
    auto text = [&](char c) { i16(1); want.append(c); };
    // PathInfo
    text('A'); text('B');
    // PanelInfo: Check1, Command5(0..2), Combo2, Check2, Option3 in the file's order, the pictures
    i16(0x11); i32(0x12); i32(0x13); i32(0x14); i16(0x15); i16(0x16);
    for (int i : {0, 1, 7, 6, 3, 2, 4, 5}) i16(0x20 + i);
    text('C'); text('D'); text('E');
    // DegitInfo: colours, then Check3(0), Combo4(0), Check3(4), Check3(1), Combo4(1), Check3(2),
    // Combo4(2), Check3(3), Combo4(4), Combo4(3)
    i32(0x31); i32(0x32); i32(0x33);
    for (int v : {0x40, 0x50, 0x44, 0x41, 0x51, 0x42, 0x52, 0x43, 0x54, 0x53}) i16(v);
    // ChimeiInfo
    i32(0x61); i32(0x62); i16(0x63); i16(0x64);
    // SoundInfo: sounds 0, 1; Option2(0, 1); Option6(0, 1); sound 7; Combo1; sounds 8..10;
    // Option2(2, 3); Option7(0, 1); sounds 3..6
    text('a'); text('b'); i16(0x70); i16(0x71); i16(0x74); i16(0x75);
    text('h'); i16(0x78); text('i'); text('j'); text('k');
    i16(0x72); i16(0x73); i16(0x76); i16(0x77);
    text('d'); text('e'); text('f'); text('g');
    // SeirikenInfo
    i16(0x81); text('P'); i16(0x82); i16(0x83); i16(0x84); text('Q');
    // CtrlDataInfo, FormInfo, CustColors, the count, the cells (Shift, ZeroMode, FillZero)
    i16(0x91); i32(0x92); i32(0x93); i16(0x94); i16(0x95); i32(0x96); i32(0x97);
    i32(0xA1); i32(0xA2);
    for (int i = 0; i < 17; ++i) i32(0xB0 + i);
    i16(40);
    for (int i = 0; i < 40; ++i) {
        i16(i);
        i16(0x40 + i);
        i16(0x80 + i);
    }

    QCOMPARE(settingslayout::encode(r).toHex(' '), want.toHex(' '));
    SettingsRecords read;
    QVERIFY(settingslayout::decode(want, read));
    QVERIFY(read.option == r.option);
    QCOMPARE(settingslayout::encode(read).toHex(' '), want.toHex(' '));
}

