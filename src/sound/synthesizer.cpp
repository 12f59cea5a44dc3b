#include "sound/synthesizer.h"

#include "sound/libraries.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace kz::sound {

// espeak-ng holds one synthesiser per process: it is opened once and used under one lock.
namespace {

std::mutex g_espeakMutex;
int g_espeakRate = 0; // 0: not opened yet, -1: cannot open

int onSynth(short *wav, int count, espeak_EVENT *events)
{
    auto *sink = static_cast<const Synthesizer::Sink *>(events ? events->user_data : nullptr);
    if (!sink || !wav || count <= 0) return 0;
    return (*sink)(wav, count) ? 0 : 1;
}

} // namespace

std::unique_ptr<Synthesizer> Synthesizer::create(QString *error)
{
    std::lock_guard lock(g_espeakMutex);
    if (g_espeakRate == 0 && !lib::espeak().ok) g_espeakRate = -1;
    if (g_espeakRate == 0) {
        // Blocks of 20 ms: the first samples reach the mixer soon after the clause is ready.
        const int rate = lib::espeak().espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            g_espeakRate = -1;
        } else {
            lib::espeak().espeak_SetSynthCallback(onSynth);
            g_espeakRate = lib::espeak().espeak_SetVoiceByName("ja") == EE_OK ? rate : -1;
        }
    }
    if (g_espeakRate < 0) {
        if (error) *error = QStringLiteral("espeak-ng の日本語の声を使えません");
        return nullptr;
    }
    return std::unique_ptr<Synthesizer>(new Synthesizer(g_espeakRate));
}

bool Synthesizer::voiceFound()
{
    // espeak-ng looks in ESPEAK_DATA_PATH, else where it was built to look (Debian: the library
    // folder).
    QStringList data;
    const QString env = qEnvironmentVariable("ESPEAK_DATA_PATH");
    if (!env.isEmpty()) data << env + QStringLiteral("/espeak-ng-data");
    for (const QString &d : DynamicLibrary::libraryFolders()) data << d + QStringLiteral("/espeak-ng-data");
    data << QStringLiteral("/usr/share/espeak-ng-data") << QStringLiteral("/usr/local/share/espeak-ng-data");
    return std::any_of(data.begin(), data.end(), [](const QString &d) {
        return QFileInfo::exists(d + QStringLiteral("/ja_dict"));
    });
}

bool Synthesizer::synthesize(const QString &kana, const VoiceSettings &settings, const Sink &sink)
{
    if (kana.isEmpty()) return true;
    std::lock_guard lock(g_espeakMutex);
    const VoiceSettings v = settings.clamped();
    lib::espeak().espeak_SetParameter(espeakRATE, v.rate, 0);
    lib::espeak().espeak_SetParameter(espeakPITCH, v.pitch, 0);
    lib::espeak().espeak_SetParameter(espeakVOLUME, v.volume, 0);
    const QByteArray u8 = kana.toUtf8();
    Sink copy = sink;
    const espeak_ERROR e = lib::espeak().espeak_Synth(u8.constData(), size_t(u8.size()) + 1, 0, POS_CHARACTER, 0,
                                                      espeakCHARS_UTF8, nullptr, &copy);
    return e == EE_OK;
}

} // namespace kz::sound
