#pragma once
// Creates the real engine on a thread of its own and hands it to the interface thread.
#include "sound/speechengine.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

namespace kz::sound {

class JapaneseVoiceStarter final : public EngineStarter {
public:
    using Create = std::function<std::unique_ptr<SpeechEngine>()>;
    // Built on the interface thread, where the answers arrive.
    using Probe = std::function<bool()>;
    // The probe defaults to JapaneseVoice::canStart.
    explicit JapaneseVoiceStarter(Create create, Probe probe = {});
    ~JapaneseVoiceStarter() override;
    bool available() override { return m_probe(); }
    void start(Done done) override;

private:
    QObject m_context;
    Create m_create;
    Probe m_probe;
    std::thread m_thread;
};

} // namespace kz::sound
