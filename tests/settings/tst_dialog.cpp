/*
 * Drives the options dialog through simulated clicks and keys, and through the option values it
 * shows, and checks that control, value, panel and plug-in console agree afterwards. A test
 * normally builds a fresh Rig, which holds the values, the dialog, the panel and replaceable
 * choosers; the load test wires these parts by hand to control what happens before the dialog
 * exists. A click reaches a dialog handler, which may call a fake chooser and writes its answer to
 * the values, and the controls follow the values. Changes to the panel wait for OK. Functions
 * ending in _data supply the rows for the test of the same name.
 */
#include "tst_settings.h"

#include "contrast.h"
#include "fakes.h"
#include "platform/appearance.h"
#include "plugins.h"
#include "preview/pluginhost.h"

#include "panel/mdegit.h"
#include "settings/dialogwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

using namespace kz;

namespace {

// Clicks 8 pixels from the left edge at half height, where a check box or radio button has its
// indicator; the centre of a wide widget may lie beyond its caption. A failed check here leaves
// only this helper, not the calling test.
void click(Rig &rig, const QString &name)
{
    QWidget *w = rig.control(name);
    QVERIFY2(w, qPrintable(name));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

// Uses isHidden rather than isVisible, so the answer depends on the control's own hidden flag and
// also holds before the dialog is shown or while another page is in front. isEnabled also counts
// disabled parents.
bool shown(Rig &rig, const QString &name)
{
    QWidget *w = rig.control(name);
    return !w->isHidden() && w->isEnabled();
}

} // namespace

void TestOptionsDialog::windowClosesOnlyThroughOk()
{
    Rig rig;
    QCOMPARE(rig.dlg.windowTitle(), QStringLiteral("オプション"));
    QCOMPARE(rig.dlg.size(), QSize(638, 374));
    // Equal minimum and maximum sizes make the window's size fixed.
    QCOMPARE(rig.dlg.minimumSize(), rig.dlg.maximumSize());
    QCOMPARE(rig.dlg.palette().color(QPalette::Window), QColor(192, 192, 192));
    const Qt::WindowFlags flags = rig.dlg.windowFlags();
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));

    rig.dlg.show();
    // QDialog normally rejects itself on Escape; here the key must do nothing, and close() must
    // return false because the close event is refused.
    QTest::keyClick(&rig.dlg, Qt::Key_Escape);
    QVERIFY(rig.dlg.isVisible());
    QVERIFY(!rig.dlg.close());
    QVERIFY(rig.dlg.isVisible());
    // Enter in a text box presses no button.
    int choosers = 0;
    // In a QDialog, Enter in a line edit can press an auto-default button. The counter shows
    // whether that opened the folder chooser.
    rig.dialogs.folderDlg = [&](const QString &) {
        ++choosers;
        return QString();
    };
    QTest::keyClick(rig.control(QStringLiteral("Text2_0")), Qt::Key_Return);
    QVERIFY(rig.dlg.isVisible());
    QCOMPARE(choosers, 0);

    // It belongs to its owner's window, without being its child.
    QWidget owner;
    // The owner is shown first so that it has a native window handle to compare with the dialog's
    // transient parent.
    owner.show();
    rig.dlg.hide();
    frmOption owned{rig.values, rig.applier, rig.cust, rig.dialogs, rig.boxPort, rig.desktop, rig.description,
                    &rig.console, &owner};
    owned.show();
    QCOMPARE(owned.windowHandle()->transientParent(), owner.windowHandle());
    QVERIFY(!owned.parentWidget());
    owned.hide();
    rig.dlg.show();

    // Changing the value alone must leave the panel as it was: the label is still shown here and
    // is hidden only once OK has been clicked.
    rig.values.setCheck1(0);
    QVERIFY(!rig.panel.lblSeiriNum(1)->isHidden());
    QTest::mouseClick(rig.control(QStringLiteral("Command4")), Qt::LeftButton);
    QVERIFY(!rig.dlg.isVisible());
    QCOMPARE(rig.dlg.result(), int(QDialog::Accepted));
    QVERIFY(rig.panel.lblSeiriNum(1)->isHidden()); // OK applied the options
}

// The six Option1 buttons act as tabs: a click brings up the page with the same index and leaves
// exactly that button checked.
void TestOptionsDialog::pagesAndSoundFrames()
{
    Rig rig;
    rig.dlg.show();
    QCOMPARE(rig.dlg.currentPage(), 0);
    QVERIFY(rig.control<QPushButton>(QStringLiteral("Option1_0"))->isChecked());
    // The order jumps back and forth, so a page cannot pass by simply following the one before. It
    // ends on 4, the page with the sound frames used below.
    for (int i : {3, 5, 1, 4}) {
        QTest::mouseClick(rig.control(QStringLiteral("Option1_%1").arg(i)), Qt::LeftButton);
        QCOMPARE(rig.dlg.currentPage(), i);
        QVERIFY(rig.control(QStringLiteral("Frame1_%1").arg(i))->isVisible());
        for (int k = 0; k < 6; ++k)
            QCOMPARE(rig.control<QPushButton>(QStringLiteral("Option1_%1").arg(k))->isChecked(), k == i);
    }
    // The second sound frame is in front at first, so clicking Option5_0 is a real change.
    QCOMPARE(rig.dlg.soundFrame(), 1);
    QTest::mouseClick(rig.control(QStringLiteral("Option5_0")), Qt::LeftButton);
    QCOMPARE(rig.dlg.soundFrame(), 0);
    // isVisible is needed here because a text box counts as visible only if its frame is too: box
    // 4 appears with frame 0, while box 8 does not.
    QVERIFY(rig.control(QStringLiteral("txtSelectSound_4"))->isVisible());
    QVERIFY(!rig.control(QStringLiteral("txtSelectSound_8"))->isVisible());
    QTest::mouseClick(rig.control(QStringLiteral("Option5_1")), Qt::LeftButton);
    QCOMPARE(rig.dlg.soundFrame(), 1);
    QVERIFY(rig.control<QPushButton>(QStringLiteral("Option5_1"))->isChecked());
    QVERIFY(!rig.control<QPushButton>(QStringLiteral("Option5_0"))->isChecked());
}

// Walks over every named widget, on all pages, and checks its place in its parent and its caption.
void TestOptionsDialog::everyCaptionIsReadable()
{
    Rig rig;
    rig.dlg.show(); // the captions are fitted as the dialog is first shown
    int captions = 0;
    for (QWidget *w : rig.dlg.findChildren<QWidget *>()) {
        // Skips unnamed widgets and the inner parts that Qt itself creates and names with a "qt_"
        // prefix. Direct children of a stacked widget are later spared the geometry check, since a
        // stack lays out only its current page.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QString name = w->objectName();
        // Inside its frame, readable, and hidden by no control lying over it.
        if (!qobject_cast<QStackedWidget *>(w->parentWidget()))
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(name));
        QVERIFY2(dlg::captionClear(w, w->font()), qPrintable(name));
        if (!dlg::captionRects(w, w->font()).isEmpty()) {
            ++captions;
            QVERIFY2(w->font().pointSizeF() >= 8.0, qPrintable(name));
        }
    }
    // Keeps the test from passing on nothing: if no caption were found, the font check in the loop
    // would never run.
    QVERIFY(captions > 100);
}

// Builds the parts in start order, values first and dialog last, to check that the dialog takes
// its first state from values that are already loaded.
void TestOptionsDialog::listsAreFilledAtLoad()
{
    CustColors cust{};
    OptionValues values;
    // A value other than the default, so that the 0 expected after loading proves that the load
    // wrote it.
    values.setCombo2(7);
    kztest::PanelPorts ports;
    Form1 panel(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    OptionApplier applier(values, panel);
    preview::PluginHost tickets;
    PluginDescription description(tickets);
    // The load's values are set at start, before the dialog is built; the dialog shows them.
    ports.clock.time = QDateTime(QDate(2027, 1, 2), QTime(0, 0));
    loadOptionDefaults(values, ports.clock);
    // Built without the console and owner that other tests pass, so both are optional.
    frmOption dlg(values, applier, cust, ports.dialogs, ports.boxes, ports.desktop, description);
    QCOMPARE(values.Combo2(), 0);
    QCOMPARE(values.Label10(), QStringLiteral("2027/01/02")); // the clock's date
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("Label10"))->text(), values.Label10());

    auto *numbering = dlg.findChild<QComboBox *>(QStringLiteral("Combo2"));
    QCOMPARE(numbering->count(), 12);
    QCOMPARE(numbering->itemText(0), QStringLiteral("1,2,3... 40 （既定の表示）"));
    QCOMPARE(numbering->itemText(5), QStringLiteral("「無券」、2,3... 40"));
    QCOMPARE(numbering->itemText(10), QStringLiteral("(無地)、1,2... 39"));
    QCOMPARE(numbering->currentIndex(), 0);
    // Entry i reads i + 1, so the last text equals the count: index 39 reads "40" in the first
    // four lists, and index 149 reads "150" in the fifth.
    for (int i = 0; i < 5; ++i) {
        auto *list = dlg.findChild<QComboBox *>(QStringLiteral("Combo4_%1").arg(i));
        QCOMPARE(list->count(), i == 4 ? 150 : 40);
        QCOMPARE(list->itemText(0), QStringLiteral("1"));
        QCOMPARE(list->itemText(list->count() - 1), QString::number(list->count()));
        QCOMPARE(list->currentIndex(), 0);
    }
    QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("Combo1"))->count(), 150);
    auto *fonts = dlg.findChild<QComboBox *>(QStringLiteral("Combo3"));
    QCOMPARE(fonts->count(), 5);
    QCOMPARE(fonts->itemText(2), QStringLiteral("漢字はゴシック、それ以外は明朝"));
    // The list is filled, but no entry is selected after loading.
    QCOMPARE(fonts->currentIndex(), -1);
    auto *cell = dlg.findChild<M_Degit *>(QStringLiteral("M_Degit1"));
    QCOMPARE(cell->Value(), QVariant(QStringLiteral("123")));
    QVERIFY(!cell->UserSet());
    QCOMPARE(cell->DegitSize(), 0);
}

void TestOptionsDialog::check1EnablesFrame3_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("unchecked") << 0 << false;
    QTest::newRow("checked") << 1 << true;
    // Each change is a click that toggles the frame: 1 -> 2 toggles it off again.
    QTest::newRow("greyed") << 2 << false;
}

// The rig starts with Check1 at 1 and the frame enabled. Setting 1 therefore changes nothing,
// while setting 0 or 2 is one change and turns the frame off.
void TestOptionsDialog::check1EnablesFrame3()
{
    QFETCH(int, value);
    QFETCH(bool, enabled);
    Rig rig;
    rig.values.setCheck1(qint16(value));
    QCOMPARE(rig.control(QStringLiteral("Frame3"))->isEnabled(), enabled);
    // These two controls are disabled through their frame. Check1 must stay enabled in all three
    // states, or the user could not turn the frame on again.
    QCOMPARE(rig.control(QStringLiteral("Combo2"))->isEnabled(), enabled);
    QCOMPARE(rig.control(QStringLiteral("Command5_2"))->isEnabled(), enabled);
    QVERIFY(rig.control(QStringLiteral("Check1"))->isEnabled());
    const Qt::CheckState state = value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    QCOMPARE(rig.control<QCheckBox>(QStringLiteral("Check1"))->checkState(), state);
    // The user's click: a checked box turns off, any other turns on.
    rig.dlg.show();
    rig.dlg.showPage(1);
    click(rig, QStringLiteral("Check1"));
    // From 0 or 2 the click gives 1 and toggles the frame on; from 1 it gives 0 and toggles it
    // off. So the frame ends up enabled in every row but "checked".
    QCOMPARE(rig.values.Check1(), value == 1 ? 0 : 1);
    QCOMPARE(rig.control(QStringLiteral("Frame3"))->isEnabled(), value != 1);
}

// Renders the page with its frame disabled and measures the contrast of three greyed labels
// against the dialog's face colour.
void TestOptionsDialog::disabledTextIsReadable()
{
    // As the program starts: its palette, then the dialog.
    const QPalette saved = QApplication::palette();
    kz::installReadablePalette();
    {
        // The rig lives in an inner block, so the dialog is gone before the application-wide
        // palette is put back for the tests that follow.
        Rig rig;
        rig.values.setCheck1(0);
        rig.dlg.show();
        rig.dlg.showPage(1);
        QVERIFY(!rig.control(QStringLiteral("Frame3"))->isEnabled());
        const QImage shot = rig.dlg.grab().toImage();
        const QColor grey(0xC0, 0xC0, 0xC0); // the dialog's face
        for (const char *name : {"Label15", "Label4_1", "Label4_5"}) {
            QWidget *w = rig.control(QLatin1String(name));
            // The picture covers the whole dialog, so the label's rectangle has to be mapped from
            // its own coordinates to the dialog's.
            const QRect r(w->mapTo(&rig.dlg, QPoint(0, 0)), w->size());
            const double k = kztest::inkContrast(shot, grey, r);
            QVERIFY2(k >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(k)));
        }
    }
    QApplication::setPalette(saved);
}

// The three picture frames are shown exactly while Option3(0) is 0. A selected option button is
// stored as -1 and an unselected one as 0.
void TestOptionsDialog::option3ShowsPictureFrames()
{
    Rig rig;
    for (int k = 0; k < 3; ++k) QVERIFY(!shown(rig, QStringLiteral("Frame6_%1").arg(k)));
    rig.dlg.show();
    rig.dlg.showPage(1);
    click(rig, QStringLiteral("Option3_1"));
    QCOMPARE(rig.values.Option3(0), 0);
    QCOMPARE(rig.values.Option3(1), -1);
    for (int k = 0; k < 3; ++k) QVERIFY(shown(rig, QStringLiteral("Frame6_%1").arg(k)));
    click(rig, QStringLiteral("Option3_0"));
    for (int k = 0; k < 3; ++k) QVERIFY(!shown(rig, QStringLiteral("Frame6_%1").arg(k)));
    // Neither button selected: the frames follow "not automatic".
    rig.values.setOption3(0, 0);
    QVERIFY(shown(rig, QStringLiteral("Frame6_2")));
}

void TestOptionsDialog::check3EnablesItsLists_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QStringList>("enabled");
    // Box 0 also enables Check3_4, so box 4 is itself a dependant and can only be clicked while
    // box 0 is on.
    QTest::newRow("order number") << 0 << QStringList{QStringLiteral("Combo4_0"), QStringLiteral("Check3_4")};
    QTest::newRow("ticket number") << 1 << QStringList{QStringLiteral("Combo4_1")};
    QTest::newRow("route number") << 2 << QStringList{QStringLiteral("Combo4_2")};
    QTest::newRow("data column") << 3 << QStringList{QStringLiteral("Combo4_3"), QStringLiteral("Combo4_4")};
    QTest::newRow("count from 0") << 4 << QStringList{};
}

// Checks that each Check3 box enables its own dependants and no others, first through the values
// and then through clicks.
void TestOptionsDialog::check3EnablesItsLists()
{
    QFETCH(int, box);
    QFETCH(QStringList, enabled);
    Rig rig;
    const QStringList dependants = {QStringLiteral("Combo4_0"), QStringLiteral("Combo4_1"), QStringLiteral("Combo4_2"),
                                    QStringLiteral("Combo4_3"), QStringLiteral("Combo4_4"), QStringLiteral("Check3_4")};
    for (const QString &d : dependants) QVERIFY2(!rig.control(d)->isEnabled(), qPrintable(d));
    // Each change is a click that toggles the dependants: from 0, a greyed 2 (as a settings file
    // may hold it) enables them as 1 does, and the next change disables them whatever the value.
    const auto follows = [&](Rig &r, bool on) {
        // Goes through all six dependants in both states, so a box that enabled another box's list
        // would fail too.
        for (const QString &d : dependants) QCOMPARE(r.control(d)->isEnabled(), on && enabled.contains(d));
    };
    {
        // Each sequence gets its own rig, because the toggling depends on earlier changes. Here 0
        // to 2 enables and 2 to 0 disables; in the next rig 0 to 1 enables and 1 to 2 disables.
        Rig greyed;
        greyed.values.setCheck3(box, 2);
        follows(greyed, true);
        greyed.values.setCheck3(box, 0);
        follows(greyed, false);
        Rig checked;
        checked.values.setCheck3(box, 1);
        follows(checked, true);
        checked.values.setCheck3(box, 2);
        follows(checked, false);
    }
    rig.dlg.show();
    rig.dlg.showPage(2);
    // Box 4 is disabled while box 0 is off, so there is no click to test for it in this fresh rig.
    if (box != 4) {
        click(rig, QStringLiteral("Check3_%1").arg(box));
        QCOMPARE(rig.values.Check3(box), 1);
        for (const QString &d : dependants) QCOMPARE(rig.control(d)->isEnabled(), enabled.contains(d));
        click(rig, QStringLiteral("Check3_%1").arg(box));
        QCOMPARE(rig.values.Check3(box), 0);
        for (const QString &d : dependants) QVERIFY2(!rig.control(d)->isEnabled(), qPrintable(d));
    }
}

// Ticking the box shows both preview frames, and clearing it hides them again.
void TestOptionsDialog::previewCheckShowsItsFrames()
{
    Rig rig;
    QVERIFY(!shown(rig, QStringLiteral("Frame10")));
    QVERIFY(!shown(rig, QStringLiteral("Frame7")));
    rig.dlg.show();
    rig.dlg.showPage(5);
    click(rig, QStringLiteral("chkUseSeiriPrev"));
    QCOMPARE(rig.values.chkUseSeiriPrev(), 1);
    QVERIFY(shown(rig, QStringLiteral("Frame10")));
    QVERIFY(shown(rig, QStringLiteral("Frame7")));
    rig.values.setTxtSeiriPlgDir(QStringLiteral("/plg/a.4SP"));
    // Hiding the frames must not lose the plug-in path: after the box is cleared and ticked again,
    // the text box still shows it.
    rig.values.setChkUseSeiriPrev(0);
    QVERIFY(!shown(rig, QStringLiteral("Frame10")));
    QVERIFY(!shown(rig, QStringLiteral("Frame7")));
    rig.values.setChkUseSeiriPrev(1);
    QCOMPARE(rig.control<QLineEdit>(QStringLiteral("txtSeiriPlgDir"))->text(), QStringLiteral("/plg/a.4SP"));
}

// Checks both directions: input in a control reaches the values, and a value set in code reaches
// the control, without one setting off the other in a loop.
void TestOptionsDialog::controlsAndValuesFollowEachOther()
{
    Rig rig;
    rig.dlg.show();
    QSignalSpy changes(&rig.values, &OptionValues::changed);
    auto *edit = rig.control<QLineEdit>(QStringLiteral("Text2_0"));
    QTest::keyClicks(edit, QStringLiteral("/srv"));
    QCOMPARE(rig.values.Text2(0), QStringLiteral("/srv"));
    QCOMPARE(changes.count(), 4); // one change per key, no echo back from the view
    // Typing in the middle keeps the cursor where it is.
    edit->setCursorPosition(1);
    // With the cursor at 1 in "/srv", typing x gives "/xsrv" and cursor 2. If the dialog wrote the
    // text back into the box, the cursor would jump to the end, at 5.
    QTest::keyClicks(edit, QStringLiteral("x"));
    QCOMPARE(rig.values.Text2(0), QStringLiteral("/xsrv"));
    QCOMPARE(edit->cursorPosition(), 2);
    rig.values.setText2(0, QStringLiteral("/data"));
    QCOMPARE(edit->text(), QStringLiteral("/data"));

    rig.dlg.showPage(4);
    // Selecting one button must also set its neighbour's value to 0, so that the pair never holds
    // two selected entries.
    click(rig, QStringLiteral("Option6_0"));
    QCOMPARE(rig.values.Option6(0), -1);
    QCOMPARE(rig.values.Option6(1), 0);
    QVERIFY(!rig.control<QRadioButton>(QStringLiteral("Option6_1"))->isChecked());
    // Clicking the selected button keeps it selected.
    click(rig, QStringLiteral("Option6_0"));
    QVERIFY(rig.control<QRadioButton>(QStringLiteral("Option6_0"))->isChecked());
    QCOMPARE(rig.values.Option6(0), -1);

    rig.control<QComboBox>(QStringLiteral("Combo1"))->setCurrentIndex(42);
    QCOMPARE(rig.values.Combo1(), 42);
    rig.values.setCombo1(7);
    QCOMPARE(rig.control<QComboBox>(QStringLiteral("Combo1"))->currentIndex(), 7);
    rig.values.setCheck4(2);
    QCOMPARE(rig.control<QCheckBox>(QStringLiteral("Check4"))->checkState(), Qt::PartiallyChecked);
    rig.values.setTxtSelectSound(10, QStringLiteral("/snd/3.mid"));
    QCOMPARE(rig.control<QLineEdit>(QStringLiteral("txtSelectSound_10"))->text(), QStringLiteral("/snd/3.mid"));
}

// Clicks the same button twice, first with a cancelled chooser and then with an answer.
void TestOptionsDialog::foldersChooser()
{
    Rig rig;
    rig.values.setText2(1, QStringLiteral("/a/much/longer/folder/than/the/next"));
    QString answer;
    QStringList prompts;
    // The fake returns answer by reference, so the test can change the reply between clicks. The
    // empty string it starts with stands for Cancel and must leave the folder alone.
    rig.dialogs.folderDlg = [&](const QString &prompt) {
        prompts << prompt;
        return answer;
    };
    rig.dlg.show();
    click(rig, QStringLiteral("Command3_1"));
    QCOMPARE(rig.values.Text2(1), QStringLiteral("/a/much/longer/folder/than/the/next"));
    // Much shorter than the stored path, so any remainder of the old text would show.
    answer = QStringLiteral("/b");
    click(rig, QStringLiteral("Command3_1"));
    QCOMPARE(rig.values.Text2(1), QStringLiteral("/b"));
    QCOMPARE(rig.control<QLineEdit>(QStringLiteral("Text2_1"))->text(), QStringLiteral("/b"));
    QCOMPARE(prompts, (QStringList{QStringLiteral("フォルダーを選択してください"),
                                   QStringLiteral("フォルダーを選択してください")}));
    // Only the entry with the button's index may change.
    QCOMPARE(rig.values.Text2(0), QString());
}

void TestOptionsDialog::fileChoosers_data()
{
    using Pairs = QList<QPair<QString, QString>>;
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Pairs>("filter");
    QTest::newRow("panel picture") << 1 << QStringLiteral("Command6_1") << QStringLiteral("txtSelectPanel_1")
                                   << QStringLiteral("パネル画像の選択")
                                   << Pairs{{QStringLiteral("ビットマップ(*.bmp)"), QStringLiteral("*.bmp")},
                                            {QStringLiteral("GIF画像(*.gif)"), QStringLiteral("*.gif")},
                                            {QStringLiteral("JPEG画像(*.jpg)"), QStringLiteral("*.jpg")}};
    QTest::newRow("stepping sound") << 4 << QStringLiteral("cmdSelectSound_9") << QStringLiteral("txtSelectSound_9")
                                    << QStringLiteral("サウンドの選択")
                                    << Pairs{{QStringLiteral("Waveサウンド(*.wav)"), QStringLiteral("*.wav")},
                                             {QStringLiteral("MP3サウンド(*.mp3)"), QStringLiteral("*.mp3")},
                                             {QStringLiteral("MIDIシーケンス(*.mid)"), QStringLiteral("*.mid")}};
    QTest::newRow("key sound") << 4 << QStringLiteral("cmdSelectSound_1") << QStringLiteral("txtSelectSound_1")
                               << QStringLiteral("サウンドの選択")
                               << Pairs{{QStringLiteral("Waveサウンド(*.wav)"), QStringLiteral("*.wav")},
                                        {QStringLiteral("MP3サウンド(*.mp3)"), QStringLiteral("*.mp3")},
                                        {QStringLiteral("MIDIシーケンス(*.mid)"), QStringLiteral("*.mid")}};
}

// Each row types a path by hand, cancels the chooser and then accepts a file, checking the stored
// value each time.
void TestOptionsDialog::fileChoosers()
{
    using Pairs = QList<QPair<QString, QString>>;
    QFETCH(int, page);
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, title);
    // QFETCH is a macro, and the comma inside QPair<QString, QString> would split its arguments,
    // hence the alias.
    QFETCH(Pairs, filter);
    Rig rig;
    // Selects the picture option, so that the panel row finds its button and text box in a shown
    // frame. The sound rows use another page.
    rig.values.setOption3(1, -1);
    QString answer;
    QString seenFilter, seenTitle;
    rig.dialogs.fileDlg = [&](const QString &f, const QString &t) {
        seenFilter = f;
        seenTitle = t;
        return answer;
    };
    rig.dlg.show();
    rig.dlg.showPage(page);
    auto *edit = rig.control<QLineEdit>(text);
    QTest::keyClicks(edit, QStringLiteral("/kept"));
    // Takes the index from the control's name, so "txtSelectPanel_1" reads txtSelectPanel(1) and
    // "txtSelectSound_9" reads txtSelectSound(9).
    auto value = [&] {
        const int index = text.section(QLatin1Char('_'), 1).toInt();
        return text.startsWith(QLatin1String("txtSelectPanel")) ? rig.values.txtSelectPanel(index)
                                                                : rig.values.txtSelectSound(index);
    };
    QCOMPARE(value(), QStringLiteral("/kept"));
    click(rig, button);
    QCOMPARE(value(), QStringLiteral("/kept"));
    QCOMPARE(seenTitle, title);
    QCOMPARE(companion::parseFilter(seenFilter), filter);
    // The filter string has to end in two null characters; arg fills both %1 markers with the same
    // one.
    QVERIFY(seenFilter.endsWith(QStringLiteral("%1%1").arg(QChar(0))));
    // The extension matches none of the filters and the name is not ASCII; the dialog takes the
    // chooser's answer as it is.
    answer = QStringLiteral("/home/u/選んだ.png");
    click(rig, button);
    QCOMPARE(value(), answer);
    QCOMPARE(edit->text(), answer);
}

// The chooser gets the current colour by reference and returns nonzero when the user accepts.
void TestOptionsDialog::colourChooser()
{
    Rig rig;
    rig.values.setCheck1(1);
    quint32 offered = 0;
    qint32 answer = 0;
    rig.dialogs.chooseColor = [&](quint32 &c, CustColors &custom) {
        offered = c;
        custom[16] = 0x0A0B0C; // the chooser may change the custom colours, chosen or not
        // Colours keep red in the lowest byte, so 0x0000FF is pure red.
        if (answer) c = 0x0000FF;
        return answer;
    };
    rig.dlg.show();
    rig.dlg.showPage(1);
    click(rig, QStringLiteral("Command5_1"));
    // The chooser was offered the button's present colour. Cancelling keeps that colour but still
    // stores the changed custom colour.
    QCOMPARE(offered, 0xC0FFC0u);
    QCOMPARE(rig.values.Command5(1), 0xC0FFC0u);
    QCOMPARE(rig.cust[16], 0x0A0B0C);
    answer = 1;
    click(rig, QStringLiteral("Command5_1"));
    QCOMPARE(rig.values.Command5(1), 0x0000FFu);
    QCOMPARE(rig.control<dlg::ColourButton>(QStringLiteral("Command5_1"))->colour(), 0x0000FFu);
    rig.dlg.showPage(3);
    click(rig, QStringLiteral("Command9_0"));
    QCOMPARE(rig.values.Command9(0), 0x0000FFu);
    // The neighbouring button keeps its own colour.
    QCOMPARE(rig.values.Command9(1), 0x00FFFFu);
}

// The sample cell on the page takes its colours from Command8: entry 0 is the background, 1 the
// base digits and 2 the lit digits.
void TestOptionsDialog::previewCellFollowsCellColours()
{
    Rig rig;
    auto *cell = rig.control<M_Degit>(QStringLiteral("M_Degit1"));
    QCOMPARE(cell->BackColor(), rig.values.Command8(0));
    rig.dialogs.chooseColor = [](quint32 &c, CustColors &) {
        c = 0x0000FF;
        return 1;
    };
    rig.dlg.show();
    rig.dlg.showPage(2);
    click(rig, QStringLiteral("Command8_2"));
    QCOMPARE(cell->DegitForeColor(), 0x0000FFu);
    // The lit digits of "123" are drawn red at once; the panel's cells wait for OK.
    const QImage picture = cell->picture();
    // Counts pixels in the drawn picture, since the property alone would not prove that the cell
    // was repainted. The stored 0x0000FF must appear as QColor(255, 0, 0).
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) red += picture.pixelColor(x, y) == QColor(255, 0, 0);
    QVERIFY(red > 10);
    QCOMPARE(rig.panel.Degit(1)->DegitForeColor(), 0x72D2F8u);
    // A chooser that returns 0 leaves the base digit colour at its start value.
    rig.dialogs.chooseColor = [](quint32 &, CustColors &) { return 0; };
    click(rig, QStringLiteral("Command8_1"));
    QCOMPARE(cell->BaseForeColor(), 0x969696u);
    // A value set in code must reach the sample cell as well, not just a colour picked by a click.
    rig.values.setCommand8(0, 0x202020);
    QCOMPARE(cell->BackColor(), 0x202020u);
}

void TestOptionsDialog::dateChooser()
{
    Rig rig;
    // The preview frames are hidden at start, so the option is turned on before the page is used.
    rig.values.setChkUseSeiriPrev(1);
    qint32 answer = 0;
    // The fake fills in the date even when it reports Cancel, so a dialog that ignored the result
    // would show the new date too early. It also accepts only a record that arrives zeroed; any
    // other counts as cancelled and fails the last checks.
    rig.dialogs.dlg111 = [&](companion::DateRecord &d) {
        const bool zeroed = d.year == 0 && d.month == 0 && d.day == 0;
        d = {2027, 1, 9};
        return zeroed ? answer : 0;
    };
    rig.dlg.show();
    rig.dlg.showPage(5);
    click(rig, QStringLiteral("Command7"));
    QCOMPARE(rig.values.Label10(), QStringLiteral("2026/12/19"));
    answer = 1;
    click(rig, QStringLiteral("Command7"));
    // Month and day are padded to two digits: {2027, 1, 9} becomes "2027/01/09".
    QCOMPARE(rig.values.Label10(), QStringLiteral("2027/01/09"));
    QCOMPARE(rig.control<QLabel>(QStringLiteral("Label10"))->text(), QStringLiteral("2027/01/09"));
}

void TestOptionsDialog::openFolderOnlyForAnExistingFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opened");
    QTest::newRow("folder") << QStringLiteral("folder") << true;
    QTest::newRow("file") << QStringLiteral("file") << false;
    QTest::newRow("empty") << QStringLiteral("empty") << false;
    QTest::newRow("missing") << QStringLiteral("missing") << false;
}

// The button passes the path to the desktop only if it names an existing folder. A file, an empty
// text or a missing path is ignored without a message box.
void TestOptionsDialog::openFolderOnlyForAnExistingFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, opened);
    Rig rig;
    // The name has a space and non-ASCII characters, and it must reach the desktop unchanged.
    const QString folder = rig.dir.filePath(QStringLiteral("運賃 データ"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = rig.dir.filePath(QStringLiteral("run.sh"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString text = kind == QLatin1String("folder") ? folder
                         : kind == QLatin1String("file") ? file
                         : kind == QLatin1String("missing") ? rig.dir.filePath(QStringLiteral("none"))
                                                            : QString();
    rig.values.setText2(1, text);
    rig.dlg.show();
    click(rig, QStringLiteral("Command10_1"));
    QCOMPARE(rig.desktop.opened.size(), opened ? 1 : 0);
    // The list is empty in the refused cases, so its first entry may be read only when a folder
    // was opened.
    if (opened) QCOMPARE(rig.desktop.opened[0], folder);
    QVERIFY(rig.boxes.isEmpty());
}

namespace {

// A plug-in file in the rig's folder.
QString writePlugin(Rig &rig, const QString &name, const QByteArray &text)
{
    const QString path = rig.dir.filePath(name);
    kztest::writeBytes(path, text);
    return path;
}

// A valid plug-in used by several tests. They rely on its ten property lines, its 230 by 112
// preview, its two companies and its two-line comment, so a change here must be carried into their
// expected values.
const QByteArray kTwoCompanies = kztest::pluginText("width = 230\nheight = 112\ndate = 1\nbarcode = 1\nbarcodes = 1\n", {},
                                                    "一番交通\n二番交通\n", "注意書き\n二行目");

} // namespace

void TestOptionsDialog::setPlginDescribesThePlugin_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("companies");
    QTest::addColumn<QString>("comment");
    QTest::newRow("barcode, two companies") << kTwoCompanies << 10 << QStringList{u"一番交通"_qs, u"二番交通"_qs}
                                            << u"注意書き\n二行目"_qs;
    QTest::newRow("no barcode, no companies") << kztest::pluginText("width = 50\nheight = 40\nbarcode = 0\n") << 6
                                              << QStringList() << QString();
    QTest::newRow("five companies") << kztest::pluginText("width = 50\nheight = 40\n", {}, "甲\n乙\n丙\n丁\n戊\n") << 6
                                    << QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs, u"丁"_qs, u"戊"_qs} << QString();
}

// Loads a plug-in file directly with SetPlgin and checks both what the page shows and what the
// console receives.
void TestOptionsDialog::setPlginDescribesThePlugin()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    QFETCH(QStringList, companies);
    QFETCH(QString, comment);
    Rig rig;
    const QString path = writePlugin(rig, u"t.4SP"_qs, text);
    QVERIFY(rig.dlg.SetPlgin(path));
    preview::PlgInfo info;
    // Reads the same file through the plug-in host, where 1 means success, so the page can be
    // compared with the lines made from that information. The row's line count then checks the
    // result independently.
    QCOMPARE(rig.tickets.KZ4_GetPlgInfo(path, info), 1);
    QCOMPARE(rig.dlg.plginProperties(), preview::propertyLines(info));
    QCOMPARE(rig.dlg.plginProperties().size(), lines);
    QCOMPARE(rig.dlg.plginProperties().last(),
             companies.isEmpty() ? u"社名切り替え:---> 不可"_qs : u"社名切り替え:---> 可能"_qs);
    QCOMPARE(rig.dlg.plginComment(), comment);
    QCOMPARE(rig.console.previewSize, QSize(info.PrevWidth, info.PrevHeight));
    QCOMPARE(rig.console.companies, companies);
    // The list is added to, not emptied (only the chooser empties it), and only with companies.
    QVERIFY(!rig.console.log.contains(u"clearCompanies"_qs));
    // One call passes the whole list, however many companies there are; with none, the call is
    // left out.
    QCOMPARE(rig.console.log.filter(u"addCompanies"_qs).size(), companies.isEmpty() ? 0 : 1);
    QVERIFY(rig.boxes.isEmpty());
}

void TestOptionsDialog::setPlginRefusesWhatIsNoPlugin_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : {"empty path", "missing", "folder", "empty file", "malformed", "binary"})
        QTest::newRow(k) << QString::fromLatin1(k);
}

// A refused file must leave the page and the console exactly as the last good plug-in left them.
void TestOptionsDialog::setPlginRefusesWhatIsNoPlugin()
{
    QFETCH(QString, kind);
    Rig rig;
    // Loads a good plug-in first, because on an empty page an unwanted reset would go unnoticed.
    QVERIFY(rig.dlg.SetPlgin(writePlugin(rig, u"good.4SP"_qs, kTwoCompanies)));
    const QStringList lines = rig.dlg.plginProperties();
    const QStringList log = rig.console.log;
    // The "missing" kind matches none of the branches below, so nothing is ever created at this
    // path.
    QString path = rig.dir.filePath(u"bad.4SP"_qs);
    if (kind == u"empty path") path.clear();
    if (kind == u"folder") QVERIFY(QDir().mkdir(path));
    if (kind == u"empty file") writePlugin(rig, u"bad.4SP"_qs, {});
    if (kind == u"malformed") writePlugin(rig, u"bad.4SP"_qs, kztest::pluginText("width = 20\nheight = 3000\n"));
    // The literal is split after \x7F because the E of ELF would otherwise be read as another hex
    // digit. The length 8 is given because the last byte is a null, which would end the string
    // early.
    if (kind == u"binary") writePlugin(rig, u"bad.4SP"_qs, QByteArray("\x7F" "ELF\x02\x01\x01\0", 8) + QByteArray(500, '\0'));
    QVERIFY(!rig.dlg.SetPlgin(path));
    QCOMPARE(rig.dlg.plginProperties(), lines);
    QCOMPARE(rig.dlg.plginComment(), u"注意書き\n二行目"_qs);
    QCOMPARE(rig.console.log, log);
}

// Takes the chooser button through Cancel, a good file and a bad file, and then clears the page
// with Command11. The steps build on each other, so their order matters.
void TestOptionsDialog::pluginChooser()
{
    Rig rig;
    rig.values.setChkUseSeiriPrev(1);
    const QString good = writePlugin(rig, u"ticket.4SP"_qs, kTwoCompanies);
    const QString bad = writePlugin(rig, u"junk.4SP"_qs, "MZ\x90\0\x03\0\0\0");
    QString answer;
    QString seenFilter;
    rig.dialogs.fileDlg = [&](const QString &filter, const QString &title) {
        seenFilter = filter;
        // Answers only under the expected title; any other title acts as Cancel, and the load
        // below would then fail.
        return title == QStringLiteral("プラグインの選択") ? answer : QString();
    };
    rig.dlg.show();
    rig.dlg.showPage(5);

    // Cancelled: nothing changes, the console's list neither.
    rig.console.companies = QStringList{u"前の社"_qs};
    click(rig, QStringLiteral("Command1"));
    QCOMPARE(companion::parseFilter(seenFilter),
             (QList<QPair<QString, QString>>{{QStringLiteral("整理券プラグイン(*.4SP)"), QStringLiteral("*.4SP")}}));
    QCOMPARE(rig.values.txtSeiriPlgDir(), QString());
    QVERIFY(rig.console.log.isEmpty());
    QCOMPARE(rig.console.companies, QStringList{u"前の社"_qs});

    answer = good;
    click(rig, QStringLiteral("Command1"));
    QCOMPARE(rig.values.txtSeiriPlgDir(), good);
    QCOMPARE(rig.control<QLineEdit>(u"txtSeiriPlgDir"_qs)->text(), good);
    // The list is cleared before the new companies are added, so the earlier entry does not
    // survive beside them.
    QCOMPARE(rig.console.log.first(), u"clearCompanies"_qs);
    QCOMPARE(rig.console.companies, (QStringList{u"一番交通"_qs, u"二番交通"_qs}));
    QCOMPARE(rig.dlg.plginProperties().size(), 10);
    QVERIFY(rig.boxes.isEmpty());

    // Not a plug-in: the box, the page as it was, the company list left empty.
    answer = bad;
    click(rig, QStringLiteral("Command1"));
    // A bad file picked by the user is reported in a box, unlike a bad saved path at start, which
    // is passed over silently.
    QCOMPARE(rig.boxes.size(), 1);
    QCOMPARE(rig.boxes[0].text, QStringLiteral("指定したファイルはプラグインでないか、内容が不正です"));
    QCOMPARE(rig.boxes[0].title, QStringLiteral("プラグインロードエラー"));
    QCOMPARE(rig.boxes[0].icon, MbIcon::Critical);
    QCOMPARE(rig.boxes[0].buttons, MbButtons::Ok);
    QCOMPARE(rig.values.txtSeiriPlgDir(), good);
    QCOMPARE(rig.dlg.plginProperties().size(), 10);
    QCOMPARE(rig.dlg.plginComment(), u"注意書き\n二行目"_qs);
    // The list is emptied once a file has been chosen, before it is known to be valid. A failed
    // load therefore keeps the old path and page but leaves no companies.
    QVERIFY(rig.console.companies.isEmpty());

    // The cross empties the page only.
    const QStringList log = rig.console.log;
    click(rig, QStringLiteral("Command11"));
    QCOMPARE(rig.values.txtSeiriPlgDir(), QString());
    QVERIFY(rig.dlg.plginProperties().isEmpty());
    QVERIFY(rig.dlg.plginComment().isEmpty());
    // An unchanged log means that clearing the page made no call to the console.
    QCOMPARE(rig.console.log, log);
}

void TestOptionsDialog::savedPluginAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("lines");
    QTest::newRow("valid") << u"valid"_qs << 10;
    QTest::newRow("vanished") << u"vanished"_qs << 0;
    QTest::newRow("invalid") << u"invalid"_qs << 0;
}

// Sets a saved plug-in path through the applier, as restored settings would, and checks that the
// dialog loads the file if it can.
void TestOptionsDialog::savedPluginAtStart()
{
    QFETCH(QString, kind);
    QFETCH(int, lines);
    Rig rig;
    const QString path = writePlugin(rig, u"saved.4SP"_qs, kind == u"invalid" ? QByteArray("format = kazami-ticket 1\n") : kTwoCompanies);
    if (kind == u"vanished") QVERIFY(QFile::remove(path));
    // Starts from the current options and changes two fields, so everything else is written back
    // as it was.
    OptionInfo info = rig.applier.GetOptionInfo();
    info.seiriken.chkUseSeiriPrev = 1;
    info.seiriken.txtSeiriPlgDir = path;
    rig.applier.SetOptionInfo(info);
    // The path is kept even when the file is gone or invalid; only the description stays empty.
    QCOMPARE(rig.values.txtSeiriPlgDir(), path);
    QCOMPARE(rig.dlg.plginProperties().size(), lines);
    QCOMPARE(rig.dlg.plginComment().isEmpty(), lines == 0);
    QCOMPARE(rig.console.companies.size(), lines ? 2 : 0);
    // 220 by 93 is the size the console keeps when no plug-in has been loaded.
    QCOMPARE(rig.console.previewSize, lines ? QSize(230, 112) : QSize(220, 93));
    QVERIFY(rig.boxes.isEmpty());
}
