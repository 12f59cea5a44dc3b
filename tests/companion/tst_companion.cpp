/*
 * Checks the companion's byte-string helpers, its filter parser and its modal dialogs. A dialog
 * call blocks until its dialog closes, so each dialog test first arms whenDialogShows() and then
 * makes the call. The callback runs inside that call, on the dialog's own event loop: it reads or
 * sets widgets and has to close the dialog, or the call does not return. What it sees goes into
 * locals captured by reference, which are compared after the call. The default locale belongs to
 * the whole process, so the tests that change it set the C locale again before their checks.
 */
#include "testmain.h"

#include "companion/companion.h"

#include "platform/appearance.h"
#include "platform/boxtext.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QCalendarWidget>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QTreeView>
#include <QHeaderView>
#include <QRegularExpression>
#include <QAbstractButton>
#include <QToolButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using namespace kz::companion;

namespace {
// Runs fn on the modal dialog as soon as it is up.
void whenDialogShows(std::function<void(QDialog *)> fn)
{
    // On the heap, because this function returns before the dialog exists; the timer has to live
    // on until the dialog call runs its event loop.
    auto *timer = new QTimer;
    // Both captures are copies: the parameter fn is gone by the time the first tick comes.
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        // Null while no modal widget is up or when the modal one is no QDialog; the next tick then
        // looks again.
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            // Stopped before fn runs, since fn may spin the event loop itself (QTRY_VERIFY,
            // processEvents) and a further tick would start fn a second time on the same dialog.
            timer->stop();
            // Not a plain delete: this code runs in the timer's own signal, and the connection
            // owns the lambda being executed.
            timer->deleteLater();
            fn(dlg);
        }
    });
    timer->start(10);
}
} // namespace

// QtTest runs the private slots as tests; a slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row. Q_OBJECT in a .cpp file is why the .moc file is
// included at the end.
class TestCompanion : public QObject {
    Q_OBJECT
private slots:
    // A full-width character counts two bytes and a half-width one counts one, kana included:
    // 高砂5丁目 is 4 x 2 + 1 = 9, and the five half-width kana are 5, where UTF-8 would need 15.
    void byteLengths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("full-width") << QStringLiteral("系統選別中") << 10;
        QTest::newRow("mixed") << QStringLiteral("高砂5丁目") << 9;
        QTest::newRow("half-width kana") << QStringLiteral("ｽｸﾛｰﾙ") << 5;
    }
    void byteLengths()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(LenB_ASCII(text), bytes);
    }
    // Positions are bytes counted from 1. In 系統選別中 the bytes 1-2 are 系 and 3-4 are 統, so start 3,
    // count 2 gives 統. 駅前 has four bytes: from byte 3 only two are left, and asking for four gives
    // just 前. A start past the end gives an empty text.
    void midBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("result");
        QTest::newRow("second unit") << QStringLiteral("系統選別中") << 3 << 2 << QStringLiteral("統");
        QTest::newRow("past the end") << QStringLiteral("駅") << 5 << 2 << QString();
        QTest::newRow("short at the end") << QStringLiteral("駅前") << 3 << 4 << QStringLiteral("前");
        QTest::newRow("two half-width") << QStringLiteral("NHK前") << 1 << 2 << QStringLiteral("NH");
        QTest::newRow("zero count") << QStringLiteral("NHK") << 1 << 0 << QString();
    }
    void midBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QString, result);
        QCOMPARE(MidB_ASCII(text, start, count), result);
    }
    void filterPairs()
    {
        // Label and pattern alternate, each ended by a NUL, and one more NUL ends the list. That
        // last one must not make a third, empty pair.
        const QString filter = QStringLiteral("ビットマップ(*.bmp)") + QChar(0) + QStringLiteral("*.bmp") + QChar(0) +
                               QStringLiteral("GIF画像(*.gif)") + QChar(0) + QStringLiteral("*.gif") + QChar(0) + QChar(0);
        const auto pairs = parseFilter(filter);
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs[1].first, QStringLiteral("GIF画像(*.gif)"));
        QCOMPARE(pairs[1].second, QStringLiteral("*.gif"));
    }
    // The three values chosen differ (2, 1, 3), so a result written to the wrong variable shows
    // up. With 4 digits the shift goes up to 3 and the fill up to 4.
    void digitDialogConfirmed()
    {
        qint16 zero = 0, shift = 0, fill = 0;
        whenDialogShows([](QDialog *dlg) {
            dlg->findChild<QComboBox *>()->setCurrentIndex(2);
            // Relies on the order of the dialog's children: the shift box comes before the fill
            // box.
            const auto spins = dlg->findChildren<QSpinBox *>();
            QCOMPARE(spins.size(), 2);
            QCOMPARE(spins[0]->maximum(), 3); // shift: up to Keta - 1
            QCOMPARE(spins[1]->maximum(), 4); // fill: up to Keta
            spins[0]->setValue(1);
            spins[1]->setValue(3);
            dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(QtDialogs().Call_dlg100(nullptr, 4, zero, shift, fill), 1);
        QCOMPARE(zero, qint16(2));
        QCOMPARE(shift, qint16(1));
        QCOMPARE(fill, qint16(3));
    }
    // Starts from values that are not zero and changes the combo box before the refusal, so a
    // dialog that wrote back on cancel, or cleared its arguments, would be noticed.
    void digitDialogCancelledKeepsValues()
    {
        qint16 zero = 1, shift = 2, fill = 3;
        whenDialogShows([](QDialog *dlg) {
            dlg->findChild<QComboBox *>()->setCurrentIndex(3);
            dlg->reject();
        });
        QCOMPARE(QtDialogs().Call_dlg100(nullptr, 4, zero, shift, fill), 0);
        QCOMPARE(zero, qint16(1));
        QCOMPARE(shift, qint16(2));
        QCOMPARE(fill, qint16(3));
    }
    void dateChooserIsJapaneseWhateverTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // Monday or Sunday first, English names
        DateRecord date{2026, 12, 19};
        QStringList heads;
        QString month;
        whenDialogShows([&](QDialog *dlg) {
            auto *calendar = dlg->findChild<QCalendarWidget *>();
            QVERIFY(calendar);
            QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
            auto *view = calendar->findChild<QTableView *>();
            // Row 0 of the calendar's inner table holds the weekday names. A column for week
            // numbers, if there is one, has an empty head; trimmed() below drops the blank it
            // leaves.
            for (int c = 0; c < view->model()->columnCount(); ++c)
                heads << view->model()->index(0, c).data().toString();
            // Found by the object name Qt gives its own month button. Read before the date is
            // changed below, because the button follows the month shown.
            month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text();
            auto *choose = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
            QVERIFY(choose->menu());
            QCOMPARE(choose->menu()->actions().first()->text(), QStringLiteral("1月"));
            // Year, month and day all differ from the starting date, so each field of the record
            // is seen to be written.
            calendar->setSelectedDate(QDate(2027, 1, 9));
            dlg->accept();
        });
        QCOMPARE(QtDialogs().Call_dlg111(nullptr, date), 1);
        // Before the comparisons, because a failing QCOMPARE leaves the function at once and would
        // hand the English locale to the tests after this one.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(heads.join(QLatin1Char(' ')).trimmed(), QStringLiteral("日 月 火 水 木 金 土"));
        QCOMPARE(month, QStringLiteral("12月"));
        QCOMPARE(date.year, qint16(2027));
        QCOMPARE(date.month, qint16(1));
        QCOMPARE(date.day, qint16(9));
    }
    // The first day of the week decides a date's column: a Sunday stands first in a Sunday-first
    // week and last in a Monday-first one. The rows take dates at both ends of the week and of a
    // month, where a highlight set for the other layout would land on another cell.
    void dateChooserHighlightsTheSelectedDate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("chosen"); // invalid: nothing chosen yet
        QTest::newRow("nothing chosen, Monday-first locale") << "de_DE" << QDate();
        QTest::newRow("nothing chosen, Sunday-first locale") << "en_US" << QDate();
        QTest::newRow("a Saturday, Monday-first locale") << "de_DE" << QDate(2026, 12, 19);
        QTest::newRow("a Sunday, Monday-first locale") << "fr_FR" << QDate(2027, 1, 3);
        QTest::newRow("the first of a month") << "de_DE" << QDate(2027, 2, 1);
    }
    void dateChooserHighlightsTheSelectedDate()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, chosen);
        QLocale::setDefault(QLocale(locale));
        DateRecord date{};
        // A record left at zeros stands for no date chosen; the calendar is then expected on
        // today.
        if (chosen.isValid()) date = DateRecord{qint16(chosen.year()), qint16(chosen.month()), qint16(chosen.day())};
        const QDate expected = chosen.isValid() ? chosen : QDate::currentDate();
        int highlighted = -1, selected = -1;
        QDate selectedDate;
        whenDialogShows([&](QDialog *dlg) {
            auto *calendar = dlg->findChild<QCalendarWidget *>();
            QVERIFY(calendar);
            auto *view = calendar->findChild<QTableView *>();
            QVERIFY(view);
            // Cells hold just the day number, so the table is compared by day and the calendar's
            // own selectedDate() covers month and year. The -1 set above is no day and fails if
            // the callback never got here.
            highlighted = view->currentIndex().data().toInt();
            const QModelIndexList s = view->selectionModel()->selectedIndexes();
            selected = s.isEmpty() ? -1 : s.first().data().toInt();
            selectedDate = calendar->selectedDate();
            dlg->reject();
        });
        QtDialogs().Call_dlg111(nullptr, date);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(selectedDate, expected);
        QCOMPARE(highlighted, expected.day());
        QCOMPARE(selected, expected.day());
    }
    void choosersSayFolderOneWayAndShowTheWholeType_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::newRow("folder chooser") << true;
        QTest::newRow("file chooser") << false;
    }
    void choosersSayFolderOneWayAndShowTheWholeType()
    {
        QFETCH(bool, folders);
        // Has to come before a chooser is built, as the words looked for below are the Japanese
        // ones.
        QVERIFY(kz::installQtTranslations());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("運賃")));
        QFile file(dir.filePath(QStringLiteral("12.hy3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QStringList texts;
        int typeWidth = 0, typeNeeds = 0;
        whenDialogShows([&](QDialog *dlg) {
            for (QLabel *l : dlg->findChildren<QLabel *>()) texts << l->text();
            for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>()) texts << b->text() << b->toolTip();
            auto *view = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
            QVERIFY(view);
            const QAbstractItemModel *m = view->model();
            texts << m->headerData(2, Qt::Horizontal).toString();
            // The file model is filled from a background thread, so the rows arrive while the
            // event loop runs; reading at once could find none.
            QTRY_VERIFY(m->rowCount(view->rootIndex()) > 0);
            // The header's section widths count once the view has been laid out, which the shown
            // view and the processed events bring about.
            view->show();
            QApplication::processEvents();
            for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                const QString type = m->index(r, 2, view->rootIndex()).data().toString();
                texts << type;
                typeNeeds = qMax(typeNeeds, view->fontMetrics().horizontalAdvance(type));
            }
            typeWidth = view->header()->sectionSize(2);
            dlg->reject();
        });
        if (folders) QtDialogs().Kz3FolderDlg(nullptr, QStringLiteral("フォルダーの選択"));
        else QtDialogs().Kz3FileDlg(nullptr, 0, QString(), dir.filePath(QStringLiteral("x")), QStringLiteral("t"));
        (void)dir;
        const QString all = texts.join(QLatin1Char('|'));
        QVERIFY2(!all.contains(QStringLiteral("ディレクトリ")), qPrintable(all));
        // Matches フォルダ when no ー follows: "フォルダの選択" is caught, "フォルダーの選択" passes.
        QVERIFY2(!QRegularExpression(QStringLiteral("フォルダ(?!ー)")).match(all).hasMatch(), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("フォルダー")), qPrintable(all));
        QVERIFY2(typeWidth >= typeNeeds, qPrintable(QStringLiteral("%1 < %2").arg(typeWidth).arg(typeNeeds)));
    }
    void fileChooserColumnsAreJapanese()
    {
        QVERIFY(kz::installQtTranslations());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("運賃")));
        QFile file(dir.filePath(QStringLiteral("12.hy3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 12345 / 1024 = 12.06, shown as 12.1 KB; counted by thousands it would be 12.3, so the
        // size tells which unit is used.
        file.write(QByteArray(12345, 'x'));
        file.close();
        QStringList folderRow, fileRow;
        whenDialogShows([&](QDialog *dlg) {
            auto *view = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
            QVERIFY(view);
            const QAbstractItemModel *m = view->model();
            // Gives the cells of the row with this name, or an empty list while the model has no
            // such row yet; the wait below is built on that.
            const auto rowOf = [&](const QString &name) {
                QStringList cells;
                for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
                    if (m->index(r, 0, view->rootIndex()).data().toString() == name)
                        for (int c = 0; c < m->columnCount(view->rootIndex()); ++c)
                            cells << m->index(r, c, view->rootIndex()).data().toString();
                return cells;
            };
            QTRY_VERIFY(!rowOf(QStringLiteral("12.hy3")).isEmpty() && !rowOf(QStringLiteral("運賃")).isEmpty());
            fileRow = rowOf(QStringLiteral("12.hy3"));
            folderRow = rowOf(QStringLiteral("運賃"));
            dlg->reject();
        });
        QCOMPARE(QtDialogs().Kz3FileDlg(nullptr, 0, QString(), dir.filePath(QStringLiteral("x")), QStringLiteral("t")),
                 QString());
        QCOMPARE(folderRow.value(2), QStringLiteral("フォルダー"));
        QCOMPARE(fileRow.value(1), QStringLiteral("12.1 KB"));
        // Just the day is compared, since the exact time of writing is not known here.
        const QString modified = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd"));
        QVERIFY2(fileRow.value(3).startsWith(modified), qPrintable(fileRow.value(3)));
        for (const QString &cell : fileRow + folderRow)
            for (const char *english : {"KiB", "Folder", "bytes"}) QVERIFY2(!cell.contains(QLatin1String(english)), qPrintable(cell));
    }
    void versionBoxUsesTheBoxesFace()
    {
        const QString text = QStringLiteral("型番：kazami\r\nバージョン：4.0.0\r\n\r\n"
                                            "カザミは路線バスの運賃表示器と集中操作盤のシミュレーターです。"
                                            "表示器の動きを確かめるためにお使いください。\r\n(C) 2026 kazami");
        QString family, shown;
        whenDialogShows([&](QDialog *dlg) {
            auto *label = dlg->findChild<QLabel *>();
            // QFontInfo tells the font really used after matching, where QFont would repeat the
            // family that was asked for.
            family = QFontInfo(label->font()).family();
            shown = label->text();
            QCOMPARE(QFontInfo(dlg->findChild<QPushButton *>()->font()).family(), family);
            dlg->accept();
        });
        QtDialogs().Call_dlg110(nullptr, 1, text);
        QCOMPARE(family, kz::installedFamily(kz::kFontPGothic));
        // The label has to hold exactly what wrapForBox() makes of the text for this font and
        // width; the check after it shows that the CR LF pairs arrive as single line feeds.
        QCOMPARE(shown, kz::wrapForBox(text, kz::boxFont(), kz::boxLineWidth(kz::boxFont())));
        QVERIFY(shown.startsWith(QStringLiteral("型番：kazami\nバージョン：4.0.0\n\n")));
    }
    void systemNameIsThisSystems()
    {
        const QString name = GetOsInfo();
        QVERIFY(!name.isEmpty());
        QVERIFY(!name.contains(QStringLiteral("Windows")));
    }
};

int main(int argc, char **argv) { return kztest::runAll<TestCompanion>(argc, argv); }

#include "tst_companion.moc"
