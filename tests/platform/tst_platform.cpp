/*
 * Checks the platform helpers in three test classes that share no state: CP932 conversion, then
 * errors, texts, waits, palette, fonts and message boxes, then run-time library loading. Functions
 * ending in _data build a table, and Qt Test runs the function of the same name once per row,
 * fetching columns by name and type. The interface tests work on real widgets, either drawn into
 * an image or read while a modal box is open, so they need a working GUI platform and the Japanese
 * fonts. The classes are declared in a .cpp file, which is why the generated .moc is included at
 * the end.
 */
#include "testmain.h"

#include "platform/dynlib.h"
#include <QRegularExpression>

#include "platform/appearance.h"
#include "platform/appinfo.h"
#include "platform/boxtext.h"
#include "platform/fonts.h"
#include "platform/cp932.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "platform/waits.h"

#include "contrast.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QStyle>
#include <QFontInfo>

using namespace kz;

// Runs the conversion both ways and pins how each direction reports trouble: encoding through a
// bool, decoding through the number of bytes it accepted.
class TestCp932 : public QObject {
    Q_OBJECT
private slots:
    void windowsMapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The Windows code page differs from plain Shift_JIS exactly on characters like these.
        QTest::newRow("wave dash") << QStringLiteral("～") << QByteArray("\x81\x60");
        QTest::newRow("fullwidth minus") << QStringLiteral("－") << QByteArray("\x81\x7c");
        // This character lies outside plain Shift_JIS, so a strict Shift_JIS codec would fail on
        // it.
        QTest::newRow("circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
        QTest::newRow("fare") << QStringLiteral("運賃") << QByteArray("\x89\x5e\x92\xc0");
        // Half-width kana take a single byte, so a length counted as two bytes per Japanese
        // character would be wrong here.
        QTest::newRow("half-width kana") << QStringLiteral("ｱ") << QByteArray("\xb1");
        // Three one-byte letters and one two-byte character: four characters, five bytes.
        QTest::newRow("mixed") << QStringLiteral("NHK前") << QByteArray("NHK\x91\x4f");
    }
    void windowsMapping()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Starts at the opposite of the expected result, so the check below proves that encode()
        // really set it.
        bool ok = false;
        QCOMPARE(cp932::encode(text, &ok), bytes);
        QVERIFY(ok);
        // No byte count can be -1, so a decode() that forgot to report one would be caught.
        qsizetype valid = -1;
        QCOMPARE(cp932::decode(bytes, &valid), text);
        QCOMPARE(valid, bytes.size());
        QCOMPARE(cp932::byteLength(text), bytes.size());
    }
    void unrepresentableBecomesQuestionMark()
    {
        bool ok = true;
        // The bus lies outside the 16-bit range and takes two QChars, yet it must give one
        // question mark, not two. The characters on both sides keep their bytes: 2 + 1 + 2.
        QCOMPARE(cp932::encode(QStringLiteral("駅🚌前"), &ok), QByteArray("\x89\x77?\x91\x4f"));
        QVERIFY(!ok);
        QVERIFY(!cp932::canEncode(QStringLiteral("한")));
    }
    void decodeStopsAtBadBytes()
    {
        qsizetype valid = 0;
        // 0x81 0x20 is no character: the text is kept as far as it decodes.
        QCOMPARE(cp932::decode(QByteArray("\x89\x77\x81\x20\x91\x4f"), &valid), QStringLiteral("駅"));
        // The count is in bytes, not characters: 0x89 0x77 is accepted and the bad pair ends the
        // decoding. The last two bytes would be a valid character but are not reached.
        QCOMPARE(valid, 2);
        // A lead byte cut off at the end.
        QCOMPARE(cp932::decode(QByteArray("AB\x89"), &valid), QStringLiteral("AB"));
        QCOMPARE(valid, 2);
    }
};

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void errorsCarryNumberAndDescription()
    {
        const KzError e(err::FileNotFound);
        QCOMPARE(e.number(), 53);
        QCOMPARE(e.description(), QStringLiteral("ファイルが見つかりません。"));
        QCOMPARE(KzError(err::InvalidPropertyValue).description(), QStringLiteral("プロパティの値が不正です。"));
        // A number without a text of its own must still give the user something to read.
        QVERIFY(!KzError(12345).description().isEmpty());
    }
    void folderSlash()
    {
        // An empty folder stays empty; adding a slash would turn it into the root folder.
        QCOMPARE(appinfo::withTrailingSlash(QString()), QString());
        QCOMPARE(appinfo::withTrailingSlash(QStringLiteral("/fare")), QStringLiteral("/fare/"));
        QCOMPARE(appinfo::withTrailingSlash(QStringLiteral("/fare/")), QStringLiteral("/fare/"));
    }
    void version() { QCOMPARE(appinfo::versionText(), QStringLiteral("4.0.0")); }
    // The expected name is that of this test's own executable, so renaming the build target breaks
    // the check.
    void exeBaseName() { QCOMPARE(appinfo::exeBaseName(), QStringLiteral("tst_platform")); }
    void messageBoxGetsApplicationTitle()
    {
        // Stands in for the real boxes: it keeps a copy of the last request and answers No at
        // once, so nothing opens. The call operator inherited from MessageBoxes turns the
        // arguments into that request, and it is this step that is tested.
        struct Seen : MessageBoxes {
            MessageBoxRequest last;
            MbResult show(const MessageBoxRequest &r) override { last = r; return MbResult::No; }
        } boxes;
        QCOMPARE(boxes(QStringLiteral("本文"), QString(), MbIcon::Question, MbButtons::YesNo), MbResult::No);
        // The empty title passed above was replaced before show() saw the request; a title that is
        // given, as below, goes through unchanged.
        QCOMPARE(boxes.last.title, appinfo::kTitle);
        QCOMPARE(boxes.last.text, QStringLiteral("本文"));
        boxes(QStringLiteral("x"), QStringLiteral("エラー"));
        QCOMPARE(boxes.last.title, QStringLiteral("エラー"));
    }
    void errorTexts_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QString() << QString() << false << QStringLiteral("エラー Code:9\r\n内容:範囲");
        QTest::newRow("lead") << QStringLiteral("停留所の表示中にエラーが発生しました。") << QString() << false
                              << QStringLiteral("停留所の表示中にエラーが発生しました。\r\nエラー Code:9\r\n内容:範囲");
        QTest::newRow("module") << QString() << QStringLiteral("mdlIniIo.LoadIni()") << false
                                << QStringLiteral("エラー Code:9\r\n内容:範囲\r\nモジュール:mdlIniIo.LoadIni()");
        // The spaced form differs in more than its blank lines: the colons are full-width and the
        // word Code is written in kana.
        QTest::newRow("spaced") << QStringLiteral("エラーです！") << QStringLiteral("IniIO-SeirikenNumSet( )") << true
                                << QStringLiteral("エラーです！\r\n\r\nコード：9\r\n\r\n内容：範囲\r\n\r\nモジュール：IniIO-SeirikenNumSet( )");
    }
    void errorTexts()
    {
        QFETCH(QString, lead);
        QFETCH(QString, module);
        QFETCH(bool, spaced);
        QFETCH(QString, text);
        QCOMPARE(errorText(9, QStringLiteral("範囲"), {lead, module, spaced}), text);
    }
    void realWaitHoldsForItsTime()
    {
        EventLoopWaits waits;
        QElapsedTimer t;
        t.start();
        waits.blockingWait(120);
        // Ten milliseconds of slack, since a timer may fire slightly early.
        QVERIFY(t.elapsed() >= 110);
        // Until the condition holds, and no longer.
        t.restart();
        waits.blockingWaitUntil([&] { return t.elapsed() >= 80; });
        QVERIFY(t.elapsed() >= 80);
        // The upper bound catches a wait that sleeps on after its condition has become true.
        QVERIFY(t.elapsed() < 500);
    }
    void qtDialogsSpeakJapanese()
    {
        // Has to come first: translate() only searches translators already installed and otherwise
        // returns the English source text.
        QVERIFY(installQtTranslations());
        // Context and source text together are the lookup key, so both must match Qt's own
        // spelling exactly.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
        // What Debian's translation lacks comes from ours; the rest stays Debian's.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
                 QStringLiteral("フォルダー"));
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), QStringLiteral("ドライブ"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("アドレス:"));
        // The file dialog's words for a folder made one, as the program writes it.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "New Folder"), QStringLiteral("新しいフォルダー"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Directory:"), QStringLiteral("フォルダー:"));
    }
    void disabledTextStaysReadable()
    {
        installReadablePalette();
        const QPalette pal = QApplication::palette();
        const QColor surface(0xC0, 0xC0, 0xC0); // the dialogs' grey
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            const QColor disabled = pal.color(QPalette::Disabled, role);
            QVERIFY2(kztest::contrast(disabled, surface) >= 4.5, qPrintable(QString::number(kztest::contrast(disabled, surface))));
            // Readable is not enough: disabled text must still look different from enabled text.
            QVERIFY(disabled != pal.color(QPalette::Active, role));
        }
        // As drawn: a disabled check box and label on that grey.
        QWidget face;
        QPalette grey = face.palette();
        grey.setColor(QPalette::Window, surface);
        grey.setColor(QPalette::Button, surface);
        face.setPalette(grey);
        face.setAutoFillBackground(true);
        face.resize(300, 60);
        auto *box = new QCheckBox(QStringLiteral("整理券番号自動表示機能を使用"), &face);
        auto *label = new QLabel(QStringLiteral("整理券番号表示設定"), &face);
        box->setGeometry(0, 0, 300, 24);
        label->setGeometry(0, 30, 300, 24);
        // Disabling the parent disables both children, so they are drawn with the palette's
        // Disabled colours.
        face.setEnabled(false);
        const QImage shot = face.grab().toImage();
        // The text only: the check box's indicator is left out.
        const int textLeft = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                             box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        QVERIFY(kztest::inkContrast(shot, surface, QRect(textLeft + 2, 0, 280, 24)) >= 4.5);
        QVERIFY(kztest::inkContrast(shot, surface, QRect(0, 30, 300, 24)) >= 4.5);
    }
    void boxLinesLeaveNoCharacterAlone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars"); // the width, in full-width characters
        // Full-width characters all of one width: ten make a line of ten.
        const QString ten = QStringLiteral("運賃表示器集中操作盤");
        // Filling the lines greedily would give 10, 10 and 1 characters; the check below wants at
        // least 3 on the last line.
        QTest::newRow("one left over") << ten + ten + QStringLiteral("券") << 10;
        QTest::newRow("two left over") << ten + ten + QStringLiteral("番号") << 10;
        // Sixteen characters at a width of 15, so a greedy break would leave the full stop alone
        // on the second line.
        QTest::newRow("a full stop never starts a line") << ten + QStringLiteral("整理券番号。") << 15;
        QTest::newRow("a real message") << QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.") << 12;
        QTest::newRow("fits on one line") << QStringLiteral("カザミを終了しますか？") << 26;
        QTest::newRow("latin and kana") << QStringLiteral("エラー Code:53\r\n内容:ファイルが見つかりません。「/srv/運賃/12.hy3」") << 14;
    }
    void boxLinesLeaveNoCharacterAlone()
    {
        QFETCH(QString, text);
        QFETCH(int, chars);
        const QFont font = boxFont();
        const QFontMetrics fm(font);
        // The half character on top absorbs rounding without letting one more full-width character
        // in: 10 characters give a width of 10.5.
        const int width = fm.horizontalAdvance(QChar(0x56FD)) * chars + fm.horizontalAdvance(QChar(0x56FD)) / 2;
        const QString wrapped = wrapForBox(text, font, width);
        const QStringList paragraphs = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
        // Nothing lost or added but the line breaks, and each paragraph keeps its own lines.
        QString joined = wrapped;
        // This must pass before the loop below, which indexes the wrapped lines and relies on no
        // text being missing.
        QCOMPARE(joined.remove(QLatin1Char('\n')), QStringList(paragraphs).join(QString()));
        int line = 0;
        const QStringList lines = wrapped.split(QLatin1Char('\n'));
        for (const QString &p : paragraphs) {
            QString rebuilt;
            QStringList own;
            // Takes wrapped lines until they are as long as the paragraph. A line running over
            // into the next paragraph makes the comparison below fail. An empty paragraph would
            // take no line at all, so the data rows contain none.
            while (rebuilt.size() < p.size()) {
                rebuilt += lines.at(line);
                own << lines.at(line++);
            }
            QCOMPARE(rebuilt, p);
            for (const QString &l : own) QVERIFY2(fm.horizontalAdvance(l) <= width, qPrintable(l));
            // Only wrapped paragraphs are held to this, since a short one may fit on a single
            // line. Trimming keeps spaces from counting as characters.
            if (own.size() > 1) QVERIFY2(own.last().trimmed().size() >= 3, qPrintable(own.join(QLatin1Char('|'))));
        }
        // No wrapped line may be left over after the last paragraph.
        QCOMPARE(line, lines.size());
    }
    void messageBoxesUseOneJapaneseFace()
    {
        const QString text = QStringLiteral("エラー Code:75\r\n内容:パスまたはファイルへのアクセスが正しくありません。設定ファイル「/home/user/.config/kazami/kazami.in4」を書き込めません。");
        QString family, labelText;
        QStringList buttonFamilies;
        auto *timer = new QTimer;
        // The call that opens the box blocks until it closes, so this runs from the box's own
        // event loop. It collects what it needs into locals, and the checks follow once the box is
        // gone.
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A tick can come before the box is active; the timer then simply tries again.
            if (!box) return;
            timer->stop();
            // This is the object name QMessageBox itself gives its text label, so the lookup
            // depends on Qt's internals.
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            family = QFontInfo(label->font()).family();
            labelText = label->text();
            for (QPushButton *b : box->findChildren<QPushButton *>()) buttonFamilies << QFontInfo(b->font()).family();
            // Closes the box and lets the blocked call return, so everything must have been read
            // by now.
            box->accept();
        });
        timer->start(10);
        QtMessageBoxes boxes;
        boxes(text, QString(), MbIcon::Critical, MbButtons::YesNo);
        delete timer;
        QCOMPARE(family, installedFamily(kFontPGothic));
        QVERIFY(family.startsWith(QLatin1String("IPA")));
        QCOMPARE(buttonFamilies.size(), 2);
        for (const QString &f : buttonFamilies) QCOMPARE(f, family);
        QCOMPARE(labelText, wrapForBox(text, boxFont(), boxLineWidth(boxFont())));
        // The message brings one line break of its own; the second can only come from wrapping.
        QVERIFY(labelText.count(QLatin1Char('\n')) >= 2);
    }
    void twipConversions()
    {
        QCOMPARE(twips::toPixels(15), 1);
        // One pixel is 15 twips, rounded to the nearest: 7/15 gives 0 and 8/15 gives 1, with
        // negative values mirrored.
        QCOMPARE(twips::toPixels(7), 0);
        QCOMPARE(twips::toPixels(8), 1);
        QCOMPARE(twips::toPixels(-8), -1);
        QCOMPARE(twips::fromPixels(3), 45);
        // A position near the 32-bit limit is kept within the stored field, not wrapped.
        QCOMPARE(twips::fromPixels(twips::toPixels(std::numeric_limits<qint32>::min())),
                 std::numeric_limits<qint32>::min());
        // The minimum rounds to -143165577 pixels, which is -2147483655 twips and out of range, so
        // it is held at the limit. The maximum rounds down to 143165576 pixels, and 15 times that
        // is 2147483640, which fits.
        QCOMPARE(twips::fromPixels(twips::toPixels(std::numeric_limits<qint32>::max())), 2147483640);
    }
    void japaneseFontsResolve_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("gothic") << QStringLiteral("ＭＳ ゴシック");
        QTest::newRow("mincho") << QStringLiteral("ＭＳ 明朝");
        QTest::newRow("pgothic") << QStringLiteral("ＭＳ Ｐゴシック");
    }
    void japaneseFontsResolve()
    {
        QFETCH(QString, family);
        QFont f(family);
        // QFontInfo tells which font was really chosen, whereas QFont::family() would just repeat
        // the name asked for.
        QVERIFY2(QFontInfo(f).family().startsWith(QStringLiteral("IPA")), qPrintable(QFontInfo(f).family()));
    }
};

// Libraries opened when first used: what is missing is told, and nothing is called.
class TestDynamicLibrary : public QObject {
    Q_OBJECT
    struct Api {
        int (*zlibCompressBound)(unsigned long) = nullptr;
        int (*missing)() = nullptr;
        // Stays false unless bind() finds the whole table usable; callers have to test this rather
        // than the single pointers.
        bool ok = false;
    };
private slots:
    void presentLibraryAndFunctions()
    {
        kz::DynamicLibrary lib("libz.so.1");
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        QVERIFY(lib.symbol("compressBound"));
        QVERIFY(lib.ok());
        // A successful lookup must not leave an error text behind.
        QVERIFY(lib.error().isEmpty());
        QVERIFY(kz::DynamicLibrary::findable("libz.so.1"));
    }
    void missingLibraryIsToldAndNotFindable()
    {
        kz::DynamicLibrary lib("libkazami-no-such-library.so.7");
        QVERIFY(!lib.ok());
        QVERIFY(lib.error().contains(QStringLiteral("libkazami-no-such-library.so.7")));
        // Looking up a symbol without an open library gives null, so callers may ask without
        // checking ok() first.
        QVERIFY(!lib.symbol("anything"));
        QVERIFY(!kz::DynamicLibrary::findable("libkazami-no-such-library.so.7"));
    }
    void missingFunctionMakesTheTableUnusable()
    {
        // Must be set before bind(), which logs the warning. The test also fails if the warning
        // never comes, so this checks that both the library and the missing function are named.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("libz.so.1 is not available.*kz_no_such_function")));
        const Api api = kz::DynamicLibrary::bind<Api>("libz.so.1", [](kz::DynamicLibrary &lib, Api &a) {
            lib.bindTo(a.zlibCompressBound, "compressBound");
            lib.bindTo(a.missing, "kz_no_such_function");
        });
        QVERIFY(api.zlibCompressBound); // found, but the table as a whole is not to be used
        QVERIFY(!api.ok);
    }
};

// A new test class has to be added to this list for its tests to run.
int main(int argc, char **argv) { return kztest::runAll<TestCp932, TestPlatform, TestDynamicLibrary>(argc, argv); }

#include "tst_platform.moc"
