#include "sound/voicestarter.h"

#include "sound/japanesevoice.h"

#include <QMetaObject>

namespace kz::sound {

JapaneseVoiceStarter::JapaneseVoiceStarter(Create create, Probe probe)
    : m_create(std::move(create)), m_probe(probe ? std::move(probe) : Probe(&JapaneseVoice::canStart))
{
}

JapaneseVoiceStarter::~JapaneseVoiceStarter()
{
    if (m_thread.joinable()) m_thread.join();
}

void JapaneseVoiceStarter::start(Done done)
{
    if (m_thread.joinable()) m_thread.join();
    m_thread = std::thread([this, done = std::move(done)] {
        struct Box {
            std::unique_ptr<SpeechEngine> engine;
        };
        auto box = std::make_shared<Box>(Box{m_create()});
        // Back on the interface thread, as a value; dropped (and the engine with it) once the
        // starter is gone.
        QMetaObject::invokeMethod(
            &m_context, [done, box] { done(std::move(box->engine)); }, Qt::QueuedConnection);
    });
}

} // namespace kz::sound
