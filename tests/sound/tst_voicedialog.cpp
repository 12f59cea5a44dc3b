// "音声の調節": the reading line shows what the voice will be given before it is heard.
#include "sound/voicedialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace kz::sound;

class TestVoiceDialog : public QObject {
    Q_OBJECT
private slots:
    void readingBeforeHearing()
    {
        QStringList previewed;
        QList<QPair<QString, VoiceSettings>> said;
        VoiceDialog dialog(
            nullptr, QStringLiteral("音声の調節"), {200, 40, 90}, [](const VoiceSettings &) {},
            [&](const QString &t) {
                previewed << t;
                return QStringLiteral("ヨミ:") + t;
            },
            [&](const QString &t, const VoiceSettings &v) { said.append({t, v}); });
        QVERIFY(dialog.textLine() && dialog.readingShown() && dialog.sayButton());
        QVERIFY(!dialog.sayButton()->isEnabled()); // nothing typed yet

        dialog.textLine()->insert(QStringLiteral("次は")); // as typed (key clicks are ASCII only)
        QCOMPARE(dialog.readingShown()->text(), QStringLiteral("ヨミ:次は"));
        QVERIFY(dialog.sayButton()->isEnabled());
        dialog.speed()->setValue(300);
        dialog.sayButton()->click();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].first, QStringLiteral("次は"));
        QCOMPARE(said[0].second, (VoiceSettings{300, 40, 90})); // heard with the values being tried

        // Blanks only: no reading, nothing to speak.
        dialog.textLine()->setText(QStringLiteral("  "));
        QCOMPARE(dialog.readingShown()->text(), QString());
        QVERIFY(!dialog.sayButton()->isEnabled());
        QCOMPARE(previewed.last(), QStringLiteral("次は"));
    }

    void noLineWithoutAReader()
    {
        VoiceDialog dialog(nullptr, QStringLiteral("音声の調節"), {}, [](const VoiceSettings &) {});
        QVERIFY(!dialog.textLine());
        QVERIFY(!dialog.sayButton());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestVoiceDialog t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_voicedialog.moc"
