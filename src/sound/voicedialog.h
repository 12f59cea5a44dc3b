#pragma once
// "音声の調節": speed, pitch and volume of the voice, with a "試聴" button that speaks a sample line.
#include "sound/japanesevoice.h"

#include <QDialog>

class QPushButton;
class QSlider;

namespace kz::sound {

class VoiceDialog final : public QDialog {
    Q_OBJECT
public:
    VoiceDialog(QWidget *owner, const QString &title, const VoiceSettings &settings, VoiceAdjuster::Trial trial);

    VoiceSettings values() const;
    QSlider *speed() const { return m_speed; }
    QSlider *pitch() const { return m_pitch; }
    QSlider *volume() const { return m_volume; }
    QPushButton *trialButton() const { return m_trialButton; }

private:
    QSlider *m_speed = nullptr;
    QSlider *m_pitch = nullptr;
    QSlider *m_volume = nullptr;
    QPushButton *m_trialButton = nullptr;
    VoiceAdjuster::Trial m_trial;
};

// The real adjuster: the dialog, modal over its owner.
class QtVoiceAdjuster final : public VoiceAdjuster {
public:
    bool adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial) override;
};

} // namespace kz::sound
