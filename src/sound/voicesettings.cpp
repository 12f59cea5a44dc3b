/*
 * Keeps the voice's numbers within range on both ways: loading clamps what it parsed, saving
 * clamps before it formats. Reading goes through QSettings but writing builds the text by hand, so
 * the group and key names in the two functions must stay the same.
 */
#include "sound/voicesettings.h"

#include "platform/safefile.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace kz::sound {

VoiceSettings VoiceSettings::clamped() const
{
    return {std::clamp(rate, 80, 450), std::clamp(pitch, 0, 100), std::clamp(volume, 0, 200)};
}

QString voiceSettingsFile(const QString &settingsFile)
{
    // Just the last suffix is dropped: "/a/x.y.in4" gives "/a/x.y.voice.ini".
    const QFileInfo fi(settingsFile);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".voice.ini");
}

VoiceSettings loadVoiceSettings(const QString &file)
{
    VoiceSettings v;
    if (file.isEmpty() || !QFileInfo(file).isFile() || QFileInfo(file).size() > 64 * 1024) return v;
    QSettings s(file, QSettings::IniFormat);
    // toInt gives 0 for text that is no number, so a garbled rate ends as 80 after the clamp, not
    // as 175.
    v.rate = s.value(QStringLiteral("voice/rate"), v.rate).toInt();
    v.pitch = s.value(QStringLiteral("voice/pitch"), v.pitch).toInt();
    v.volume = s.value(QStringLiteral("voice/volume"), v.volume).toInt();
    return v.clamped();
}

bool saveVoiceSettings(const QString &file, const VoiceSettings &settings)
{
    if (file.isEmpty()) return false;
    // The bytes QSettings wrote before, so that files already written read the same.
    const VoiceSettings v = settings.clamped();
    const QByteArray text = QStringLiteral("[voice]\npitch=%1\nrate=%2\nvolume=%3\n")
                                .arg(v.pitch).arg(v.rate).arg(v.volume).toLatin1();
    return bool(writeFileSafely(file, text));
}

} // namespace kz::sound
