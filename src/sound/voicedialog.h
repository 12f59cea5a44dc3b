#pragma once
// "音声の調節": the engine (Open JTalk or espeak-ng) and a voice file of the user's, speed, pitch and
// volume in the chosen engine's own units, which voice speaks and why, a "試聴" button that speaks a
// sample line, and a line where the user types a text and sees its reading before hearing it.
#include "sound/voicesettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace kz::sound {

class VoiceDialog final : public QDialog {
    Q_OBJECT
public:
    // Without `preview` the reading line is not shown.
    VoiceDialog(QWidget *owner, const QString &title, const VoiceSettings &settings, VoiceAdjuster::Trial trial,
                VoiceAdjuster::Preview preview = {}, VoiceAdjuster::Say say = {}, VoiceAdjuster::Extras extras = {});

    VoiceSettings values() const;
    // espeak-ng's three.
    QSlider *speed() const { return m_speed; }
    QSlider *pitch() const { return m_pitch; }
    QSlider *volume() const { return m_volume; }
    // Open JTalk's.
    QComboBox *engine() const { return m_engine; }
    QLineEdit *voiceFile() const { return m_voiceFile; }
    QSlider *jtalkSpeed() const { return m_jtalkSpeed; }
    QSlider *jtalkPitch() const { return m_jtalkPitch; }
    QSlider *jtalkVolume() const { return m_jtalkVolume; }
    QLabel *voiceInUse() const { return m_inUse; }
    QPushButton *trialButton() const { return m_trialButton; }
    QLineEdit *textLine() const { return m_text; }
    QLabel *readingShown() const { return m_reading; }
    QPushButton *sayButton() const { return m_sayButton; }

private:
    QWidget *readingBox();
    void engineChanged();
    void showBusy();

    QComboBox *m_engine = nullptr;
    QLineEdit *m_voiceFile = nullptr;
    QWidget *m_jtalkBox = nullptr;
    QWidget *m_espeakBox = nullptr;
    QSlider *m_speed = nullptr;
    QSlider *m_pitch = nullptr;
    QSlider *m_volume = nullptr;
    QSlider *m_jtalkSpeed = nullptr;
    QSlider *m_jtalkPitch = nullptr;
    QSlider *m_jtalkVolume = nullptr;
    QLabel *m_inUse = nullptr;
    QPushButton *m_trialButton = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_reading = nullptr;
    QPushButton *m_sayButton = nullptr;
    QTimer *m_busyTimer = nullptr;
    QPushButton *m_working = nullptr; // the button whose speech is being made
    VoiceAdjuster::Trial m_trial;
    VoiceAdjuster::Preview m_preview;
    VoiceAdjuster::Say m_say;
    VoiceAdjuster::Extras m_extras;
};

// The real adjuster: the dialog, modal over its owner.
class QtVoiceAdjuster final : public VoiceAdjuster {
public:
    bool adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial,
                const Preview &preview = {}, const Say &say = {}, const Extras &extras = {}) override;
    void tell(QObject *owner, const QString &title, const QString &message) override;
};

} // namespace kz::sound
