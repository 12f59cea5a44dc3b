#pragma once
// "音声の調節": speed, pitch and volume of the voice, with a "試聴" button that speaks a sample line,
// and a line where the user types a text and sees its reading before hearing it.
#include "sound/voicesettings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kz::sound {

class VoiceDialog final : public QDialog {
    Q_OBJECT
public:
    // Without `preview` the reading line is not shown.
    VoiceDialog(QWidget *owner, const QString &title, const VoiceSettings &settings, VoiceAdjuster::Trial trial,
                VoiceAdjuster::Preview preview = {}, VoiceAdjuster::Say say = {});

    VoiceSettings values() const;
    QSlider *speed() const { return m_speed; }
    QSlider *pitch() const { return m_pitch; }
    QSlider *volume() const { return m_volume; }
    QPushButton *trialButton() const { return m_trialButton; }
    QLineEdit *textLine() const { return m_text; }
    QLabel *readingShown() const { return m_reading; }
    QPushButton *sayButton() const { return m_sayButton; }

private:
    QWidget *readingBox();

    QSlider *m_speed = nullptr;
    QSlider *m_pitch = nullptr;
    QSlider *m_volume = nullptr;
    QPushButton *m_trialButton = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_reading = nullptr;
    QPushButton *m_sayButton = nullptr;
    VoiceAdjuster::Trial m_trial;
    VoiceAdjuster::Preview m_preview;
    VoiceAdjuster::Say m_say;
};

// The real adjuster: the dialog, modal over its owner.
class QtVoiceAdjuster final : public VoiceAdjuster {
public:
    bool adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial,
                const Preview &preview = {}, const Say &say = {}) override;
};

} // namespace kz::sound
