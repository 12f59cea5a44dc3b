/*
 * Builds the modal dialog that edits the voice settings and lets them be heard before they are
 * accepted. The sliders hold the working values: both listening buttons pass values() to their
 * callbacks, so a trial uses what is set at that moment. The caller's settings change only when
 * the dialog is accepted.
 */
#include "sound/voicedialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kz::sound {
namespace {

// Makes a slider whose label follows it. The label first shows `value` as given, so the value must
// lie within min..max or the two would disagree until the slider moves.
QSlider *slider(int min, int max, int value, QLabel *shown)
{
    auto *s = new QSlider(Qt::Horizontal);
    // The range comes before the value, since a QSlider starts with 0..99 and would cut a rate of
    // 175 down to 99.
    s->setRange(min, max);
    s->setValue(value);
    s->setMinimumWidth(200);
    shown->setText(QString::number(value));
    shown->setMinimumWidth(32);
    QObject::connect(s, &QSlider::valueChanged, shown, [shown](int v) { shown->setText(QString::number(v)); });
    return s;
}

// Puts a slider and its label side by side; the layout hands both to the returned widget, which
// the form then owns.
QWidget *row(QSlider *s, QLabel *shown)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(s);
    h->addWidget(shown);
    return w;
}

} // namespace

VoiceDialog::VoiceDialog(QWidget *owner, const QString &title, const VoiceSettings &settings, VoiceAdjuster::Trial trial,
                         VoiceAdjuster::Preview preview, VoiceAdjuster::Say say)
    : QDialog(owner), m_trial(std::move(trial)), m_preview(std::move(preview)), m_say(std::move(say))
{
    setWindowTitle(title);
    // Clamped first, so that the sliders and their labels start from the same numbers.
    const VoiceSettings v = settings.clamped();
    auto *speedShown = new QLabel;
    auto *pitchShown = new QLabel;
    auto *volumeShown = new QLabel;
    m_speed = slider(80, 450, v.rate, speedShown);
    m_pitch = slider(0, 100, v.pitch, pitchShown);
    m_volume = slider(0, 200, v.volume, volumeShown);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("速さ"), row(m_speed, speedShown));
    form->addRow(QStringLiteral("高さ"), row(m_pitch, pitchShown));
    form->addRow(QStringLiteral("音量"), row(m_volume, volumeShown));

    m_trialButton = new QPushButton(QStringLiteral("試聴"));
    connect(m_trialButton, &QPushButton::clicked, this, [this] {
        if (m_trial) m_trial(values());
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // The action role keeps the dialog open: a click on this button emits neither accepted nor
    // rejected.
    buttons->addButton(m_trialButton, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Without a preview, m_text, m_reading and m_sayButton stay null, and so do their accessors.
    if (m_preview) layout->addWidget(readingBox());
    layout->addWidget(buttons);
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
    m_reading->setMinimumHeight(m_reading->fontMetrics().height() * 2);
    m_sayButton = new QPushButton(QStringLiteral("この文を試聴"));
    m_sayButton->setObjectName(QStringLiteral("cmdSayText"));
    // The line starts empty and textChanged fires only on a change, so the button must be disabled
    // by hand here.
    m_sayButton->setEnabled(false);
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString &t) {
        // m_preview is called unchecked because this box is built only when it is set. Blank text
        // clears the reading without asking for one.
        m_reading->setText(t.trimmed().isEmpty() ? QString() : m_preview(t));
        m_sayButton->setEnabled(bool(m_say) && !t.trimmed().isEmpty());
    });
    connect(m_sayButton, &QPushButton::clicked, this, [this] {
        if (m_say && !m_text->text().trimmed().isEmpty()) m_say(m_text->text(), values());
    });
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("文"), m_text);
    form->addRow(QStringLiteral("読み"), m_reading);
    form->addRow(QString(), m_sayButton);
    return box;
}

VoiceSettings VoiceDialog::values() const
{
    // The order must match the fields of VoiceSettings: rate, pitch, volume.
    return VoiceSettings{m_speed->value(), m_pitch->value(), m_volume->value()};
}

bool QtVoiceAdjuster::adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial,
                             const Preview &preview, const Say &say)
{
    // An owner that is null or not a widget casts to null, and the dialog then opens without a
    // parent.
    VoiceDialog dialog(qobject_cast<QWidget *>(owner), title, settings, trial, preview, say);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.values();
    return true;
}

} // namespace kz::sound
