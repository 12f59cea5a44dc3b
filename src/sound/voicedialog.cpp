/*
 * Shows a modal dialog for editing VoiceSettings, with trial playback and an optional check of how
 * a text is read. The widgets hold the state: values() builds the settings from them whenever a
 * callback or the caller needs them. Changing the engine or the voice file goes through
 * engineChanged(), and both trial buttons go through showBusy(), which polls while speech is being
 * made. QtVoiceAdjuster runs the dialog and writes the settings back only when it is accepted.
 */
#include "sound/voicedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace kz::sound {
namespace {

// The value is set before the signal is connected, so show() is called once by hand; 100 with the
// unit " %" reads "100 %". The label is the connection's context object, so the connection ends
// with the label.
QSlider *slider(int min, int max, int value, QLabel *shown, const QString &unit = QString())
{
    auto *s = new QSlider(Qt::Horizontal);
    s->setRange(min, max);
    s->setValue(value);
    s->setMinimumWidth(200);
    auto show = [shown, unit](int v) { shown->setText(QString::number(v) + unit); };
    show(value);
    shown->setMinimumWidth(48);
    QObject::connect(s, &QSlider::valueChanged, shown, show);
    return s;
}

// The first widget takes the spare width and the second keeps its own. The layout makes both
// children of the returned widget, which has no parent until the caller adds it to a layout.
QWidget *row(QWidget *a, QWidget *b)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(a, 1);
    h->addWidget(b);
    return w;
}

const QString kWorking = QStringLiteral("合成中…");

} // namespace

VoiceDialog::VoiceDialog(QWidget *owner, const QString &title, const VoiceSettings &settings, VoiceAdjuster::Trial trial,
                         VoiceAdjuster::Preview preview, VoiceAdjuster::Say say, VoiceAdjuster::Extras extras)
    : QDialog(owner), m_trial(std::move(trial)), m_preview(std::move(preview)), m_say(std::move(say)),
      m_extras(std::move(extras))
{
    setWindowTitle(title);
    const VoiceSettings v = settings.clamped();

    m_engine = new QComboBox;
    m_engine->setObjectName(QStringLiteral("cmbEngine"));
    m_engine->addItem(QStringLiteral("Open JTalk（抑揚のある声）"));
    m_engine->addItem(QStringLiteral("espeak-ng"));
    // The item order matters: index 0 is Open JTalk and index 1 espeak-ng, and both
    // engineChanged() and values() test these numbers.
    m_engine->setCurrentIndex(v.engine == VoiceEngine::Espeak ? 1 : 0);
    m_voiceFile = new QLineEdit(v.htsVoice);
    m_voiceFile->setObjectName(QStringLiteral("txtVoiceFile"));
    m_voiceFile->setPlaceholderText(QStringLiteral("付属の声（nitech_jp_atr503_m001）"));
    m_voiceFile->setMinimumWidth(260);
    auto *browse = new QPushButton(QStringLiteral("参照..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("声のファイル"), m_voiceFile->text(),
                                                       QStringLiteral("HTS の声 (*.htsvoice)"));
        // A cancelled file dialog returns an empty name, and the old path then stays. A new path
        // reaches engineChanged() through textChanged.
        if (!f.isEmpty()) m_voiceFile->setText(f);
    });
    m_inUse = new QLabel;
    m_inUse->setObjectName(QStringLiteral("lblVoiceInUse"));
    m_inUse->setWordWrap(true);

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("声"), m_engine);
    top->addRow(QStringLiteral("声のファイル"), row(m_voiceFile, browse));
    top->addRow(QString(), m_inUse);

    // Open JTalk's own controls.
    auto *jsShown = new QLabel, *jpShown = new QLabel, *jvShown = new QLabel;
    // A QSlider keeps its value inside its range, so values() cannot return a speed outside 50 to
    // 200 here, whatever the user does.
    m_jtalkSpeed = slider(50, 200, v.jtalkSpeed, jsShown, QStringLiteral(" %"));
    m_jtalkPitch = slider(-12, 12, v.jtalkPitch, jpShown, QStringLiteral(" 半音"));
    m_jtalkVolume = slider(-20, 10, v.jtalkVolume, jvShown, QStringLiteral(" dB"));
    m_jtalkBox = new QWidget;
    auto *jf = new QFormLayout(m_jtalkBox);
    jf->setContentsMargins(0, 0, 0, 0);
    jf->addRow(QStringLiteral("速さ"), row(m_jtalkSpeed, jsShown));
    jf->addRow(QStringLiteral("高さ"), row(m_jtalkPitch, jpShown));
    jf->addRow(QStringLiteral("音量"), row(m_jtalkVolume, jvShown));

    // espeak-ng's.
    auto *speedShown = new QLabel, *pitchShown = new QLabel, *volumeShown = new QLabel;
    m_speed = slider(80, 450, v.rate, speedShown);
    m_pitch = slider(0, 100, v.pitch, pitchShown);
    m_volume = slider(0, 200, v.volume, volumeShown);
    m_espeakBox = new QWidget;
    auto *ef = new QFormLayout(m_espeakBox);
    ef->setContentsMargins(0, 0, 0, 0);
    ef->addRow(QStringLiteral("速さ"), row(m_speed, speedShown));
    ef->addRow(QStringLiteral("高さ"), row(m_pitch, pitchShown));
    ef->addRow(QStringLiteral("音量"), row(m_volume, volumeShown));

    m_trialButton = new QPushButton(QStringLiteral("試聴"));
    m_trialButton->setObjectName(QStringLiteral("cmdTrial"));
    connect(m_trialButton, &QPushButton::clicked, this, [this] {
        if (!m_trial) return;
        m_trial(values());
        m_working = m_trialButton;
        // Called directly because the timer is started only from showBusy(). If busy() does not
        // yet answer true at this point, no polling begins and the caption stays as it was.
        showBusy();
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // A button with ActionRole emits neither accepted nor rejected, so a trial leaves the dialog
    // open.
    buttons->addButton(m_trialButton, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_jtalkBox);
    layout->addWidget(m_espeakBox);
    // readingBox() connects a handler that calls m_preview unchecked, so the box is built only
    // when there is a preview. Without it there is no say button, hence the null check in
    // showBusy().
    if (m_preview) layout->addWidget(readingBox());
    layout->addWidget(buttons);

    m_busyTimer = new QTimer(this);
    m_busyTimer->setInterval(50);
    connect(m_busyTimer, &QTimer::timeout, this, &VoiceDialog::showBusy);
    connect(m_engine, &QComboBox::currentIndexChanged, this, &VoiceDialog::engineChanged);
    connect(m_voiceFile, &QLineEdit::textChanged, this, &VoiceDialog::engineChanged);
    // The signals are connected only after the initial values are in place, so the first update is
    // made by hand. It must come after all the sliders exist, since engineChanged() may call
    // values(), which reads each of them.
    engineChanged();
}

// Runs on every edit of the voice file too, so the voiceInUse callback is asked at each keystroke.
// Hiding an engine's box leaves its sliders as they are, and switching back finds the same values.
// The label takes no room when there is nothing to tell.
void VoiceDialog::engineChanged()
{
    const bool jtalk = m_engine->currentIndex() == 0;
    m_jtalkBox->setVisible(jtalk);
    m_espeakBox->setVisible(!jtalk);
    m_voiceFile->setEnabled(jtalk);
    m_inUse->setText(m_extras.voiceInUse ? m_extras.voiceInUse(values()) : QString());
    m_inUse->setVisible(!m_inUse->text().isEmpty());
}

void VoiceDialog::showBusy()
{
    // While the speech asked for is being made (Open JTalk takes a moment for a long text), the
    // button that asked says so.
    const bool busy = m_working && m_extras.busy && m_extras.busy();
    // Both captions are set on each pass, so pressing the other button during a trial moves the
    // working text to it and restores the first.
    for (QPushButton *b : {m_trialButton, m_sayButton}) {
        if (!b) continue;
        const QString text = b == m_trialButton ? QStringLiteral("試聴") : QStringLiteral("この文を試聴");
        b->setText(busy && b == m_working ? kWorking : text);
    }
    // Starting a running QTimer only restarts its interval, so the poll repeats every 50 ms until
    // busy() answers false. Then the timer stops and no button counts as waiting.
    if (busy) m_busyTimer->start();
    else {
        m_busyTimer->stop();
        m_working = nullptr;
    }
}

QWidget *VoiceDialog::readingBox()
{
    // The reading follows the text as it is typed: what the voice will be given, to be corrected
    // (with the announcement folder's yomi.csv or ruby) before it is heard.
    auto *box = new QGroupBox(QStringLiteral("読みの確認"));
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("txtReadingText"));
    m_text->setPlaceholderText(QStringLiteral("確かめる文を入力"));
    m_text->setMaxLength(400);
    m_text->setMinimumWidth(320);
    m_reading = new QLabel;
    m_reading->setObjectName(QStringLiteral("lblReading"));
    m_reading->setWordWrap(true);
    m_reading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for two lines from the start, so a reading that wraps once does not push the controls
    // below it.
    m_reading->setMinimumHeight(m_reading->fontMetrics().height() * 2);
    m_sayButton = new QPushButton(QStringLiteral("この文を試聴"));
    m_sayButton->setObjectName(QStringLiteral("cmdSayText"));
    m_sayButton->setEnabled(false);
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString &t) {
        // The preview runs synchronously on each change and receives the text untrimmed; text of
        // blanks alone clears the reading without calling it.
        m_reading->setText(t.trimmed().isEmpty() ? QString() : m_preview(t));
        m_sayButton->setEnabled(bool(m_say) && !t.trimmed().isEmpty());
    });
    connect(m_sayButton, &QPushButton::clicked, this, [this] {
        if (!m_say || m_text->text().trimmed().isEmpty()) return;
        m_say(m_text->text(), values());
        m_working = m_sayButton;
        showBusy();
    });
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("文"), m_text);
    form->addRow(QStringLiteral("読み"), m_reading);
    form->addRow(QString(), m_sayButton);
    return box;
}

// Reads the controls of both engines, not just the visible ones, so adjusting one engine keeps the
// other's settings.
VoiceSettings VoiceDialog::values() const
{
    VoiceSettings v;
    v.rate = m_speed->value();
    v.pitch = m_pitch->value();
    v.volume = m_volume->value();
    v.engine = m_engine->currentIndex() == 1 ? VoiceEngine::Espeak : VoiceEngine::OpenJTalk;
    v.htsVoice = m_voiceFile->text().trimmed();
    v.jtalkSpeed = m_jtalkSpeed->value();
    v.jtalkPitch = m_jtalkPitch->value();
    v.jtalkVolume = m_jtalkVolume->value();
    return v;
}

// `settings` is written only on OK; cancelling returns false and leaves it untouched. An owner
// that is null or not a widget casts to null, and the dialog opens without a parent. exec() runs
// its own event loop, which lets the busy timer fire while this call blocks.
bool QtVoiceAdjuster::adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial,
                             const Preview &preview, const Say &say, const Extras &extras)
{
    VoiceDialog dialog(qobject_cast<QWidget *>(owner), title, settings, trial, preview, say, extras);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.values();
    return true;
}

void QtVoiceAdjuster::tell(QObject *owner, const QString &title, const QString &message)
{
    QMessageBox::warning(qobject_cast<QWidget *>(owner), title, message);
}

} // namespace kz::sound
