#include "testmain.h"

#include "platform/appinfo.h"
#include "platform/cp932.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "platform/waits.h"

#include <QElapsedTimer>
#include <QFontInfo>

using namespace kz;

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
        QTest::newRow("circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
        QTest::newRow("fare") << QStringLiteral("運賃") << QByteArray("\x89\x5e\x92\xc0");
        QTest::newRow("half-width kana") << QStringLiteral("ｱ") << QByteArray("\xb1");
        QTest::newRow("mixed") << QStringLiteral("NHK前") << QByteArray("NHK\x91\x4f");
    }
    void windowsMapping()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        bool ok = false;
        QCOMPARE(cp932::encode(text, &ok), bytes);
        QVERIFY(ok);
        qsizetype valid = -1;
        QCOMPARE(cp932::decode(bytes, &valid), text);
        QCOMPARE(valid, bytes.size());
        QCOMPARE(cp932::byteLength(text), bytes.size());
    }
    void unrepresentableBecomesQuestionMark()
    {
        bool ok = true;
        QCOMPARE(cp932::encode(QStringLiteral("駅🚌前"), &ok), QByteArray("\x89\x77?\x91\x4f"));
        QVERIFY(!ok);
        QVERIFY(!cp932::canEncode(QStringLiteral("한")));
    }
    void decodeStopsAtBadBytes()
    {
        qsizetype valid = 0;
        // 0x81 0x20 is no character: the text is kept as far as it decodes.
        QCOMPARE(cp932::decode(QByteArray("\x89\x77\x81\x20\x91\x4f"), &valid), QStringLiteral("駅"));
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
        QVERIFY(!KzError(12345).description().isEmpty());
    }
    void folderSlash()
    {
        QCOMPARE(app::withTrailingSlash(QString()), QString());
        QCOMPARE(app::withTrailingSlash(QStringLiteral("/fare")), QStringLiteral("/fare/"));
        QCOMPARE(app::withTrailingSlash(QStringLiteral("/fare/")), QStringLiteral("/fare/"));
    }
    void version() { QCOMPARE(app::versionText(), QStringLiteral("4.0.0")); }
    void exeBaseName() { QCOMPARE(app::exeBaseName(), QStringLiteral("tst_platform")); }
    void messageBoxGetsApplicationTitle()
    {
        MessageBoxRequest seen;
        setMessageBoxHandler([&](const MessageBoxRequest &r) { seen = r; return MbResult::No; });
        QCOMPARE(messageBox(QStringLiteral("本文"), QString(), MbIcon::Question, MbButtons::YesNo), MbResult::No);
        QCOMPARE(seen.title, app::kTitle);
        QCOMPARE(seen.text, QStringLiteral("本文"));
        messageBox(QStringLiteral("x"), QStringLiteral("エラー"));
        QCOMPARE(seen.title, QStringLiteral("エラー"));
        setMessageBoxHandler({});
    }
    void realWaitHoldsForItsTime()
    {
        QElapsedTimer t;
        t.start();
        waits::blockingWait(120);
        QVERIFY(t.elapsed() >= 110);
        int asked = -1;
        waits::setBlockingWait([&](int ms) { asked = ms; });
        t.restart();
        waits::blockingWait(3000);
        QCOMPARE(asked, 3000);
        QVERIFY(t.elapsed() < 1000);
        waits::setBlockingWait({});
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
        QVERIFY2(QFontInfo(f).family().startsWith(QStringLiteral("IPA")), qPrintable(QFontInfo(f).family()));
    }
};

int main(int argc, char **argv) { return kztest::runAll<TestCp932, TestPlatform>(argc, argv); }

#include "tst_platform.moc"
