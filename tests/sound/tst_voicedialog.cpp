// "音声の調節": the reading line shows what the voice will be given before it is heard.
#include "sound/voicedialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace kz::sound;

// A class with Q_OBJECT inside a .cpp needs its generated code included after the class
// definition, which is why the .moc include closes this file.
class TestVoiceDialog : public QObject {
    Q_OBJECT
private slots:
    void readingBeforeHearing()
    {
        QStringList previewed;
        QList<QPair<QString, VoiceSettings>> said;
        // Both callbacks capture the lists above by reference, so the lists are declared before
        // the dialog and outlive it.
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
        // Only the speed leaves its starting value of 200; the 40 and 90 expected below show that
        // the untouched settings are handed over too.
        dialog.speed()->setValue(300);
        dialog.sayButton()->click();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].first, QStringLiteral("次は"));
        QCOMPARE(said[0].second, (VoiceSettings{300, 40, 90})); // heard with the values being tried

        // Blanks only: no reading, nothing to speak.
        dialog.textLine()->setText(QStringLiteral("  "));
        QCOMPARE(dialog.readingShown()->text(), QString());
        QVERIFY(!dialog.sayButton()->isEnabled());
        // The blanks never reached the reading callback, or the last text recorded here would be
        // the two spaces.
        QCOMPARE(previewed.last(), QStringLiteral("次は"));
    }

    void engineAndWorkShown()
    {
        // Which voice speaks follows the engine chosen; a trial's button says it works until the
        // speech is heard.
        bool busy = false;
        QList<VoiceSettings> said;
        VoiceAdjuster::Extras extras;
        extras.voiceInUse = [](const VoiceSettings &v) {
            return v.engine == VoiceEngine::OpenJTalk ? QStringLiteral("Open JTalk で話します。") : QStringLiteral("espeak-ng で話します。");
        };
        // The dialog can learn of the work only by calling this, since changing the variable sends
        // no signal.
        extras.busy = [&] { return busy; };
        VoiceDialog dialog(
            nullptr, QStringLiteral("音声の調節"), {}, [](const VoiceSettings &) {}, [](const QString &t) { return t; },
            [&](const QString &, const VoiceSettings &v) { said << v; }, extras);
        QCOMPARE(dialog.voiceInUse()->text(), QStringLiteral("Open JTalk で話します。"));
        // Each engine's own controls.
        QVERIFY(dialog.jtalkSpeed()->isVisibleTo(&dialog) && !dialog.speed()->isVisibleTo(&dialog));
        dialog.engine()->setCurrentIndex(1);
        QCOMPARE(dialog.voiceInUse()->text(), QStringLiteral("espeak-ng で話します。"));
        // The dialog is never shown, so isVisible() would be false for both sliders; isVisibleTo()
        // tells whether each would appear along with the dialog.
        QVERIFY(!dialog.jtalkSpeed()->isVisibleTo(&dialog) && dialog.speed()->isVisibleTo(&dialog));
        QCOMPARE(dialog.values().engine, VoiceEngine::Espeak);
        dialog.engine()->setCurrentIndex(0);
        dialog.jtalkPitch()->setValue(-4);
        dialog.voiceFile()->setText(QStringLiteral("/home/me/mei.htsvoice"));

        dialog.textLine()->setText(QStringLiteral("次は"));
        // Set before the click because the button's text is checked straight after it, with no
        // event loop in between.
        busy = true;
        dialog.sayButton()->click();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].jtalkPitch, -4);
        QCOMPARE(said[0].htsVoice, QStringLiteral("/home/me/mei.htsvoice"));
        QCOMPARE(dialog.sayButton()->text(), QStringLiteral("合成中…"));
        // Only the button that was pressed reports the work; the other trial button keeps its
        // text.
        QCOMPARE(dialog.trialButton()->text(), QStringLiteral("試聴"));
        busy = false;
        // Nothing announces that the work ended, so the text returns only once the dialog asks
        // again. The macro keeps events running and retries for up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.sayButton()->text(), QStringLiteral("この文を試聴"), 10000);
    }

    void noLineWithoutAReader()
    {
        // With the reading and speaking callbacks left out, the accessors give null, so callers
        // must test them before use.
        VoiceDialog dialog(nullptr, QStringLiteral("音声の調節"), {}, [](const VoiceSettings &) {});
        QVERIFY(!dialog.textLine());
        QVERIFY(!dialog.sayButton());
    }
};

// The QApplication has to exist before a test creates a widget.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestVoiceDialog t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_voicedialog.moc"
