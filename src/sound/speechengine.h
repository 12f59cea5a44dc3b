#pragma once
// The speech engine behind the announcements: four operations, so that a fake stands in tests.
#include "sound/readingrules.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace kz::sound {

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Cuts any running speech and starts this text; returns at once. 0 on success.
    virtual int speak(const QString &text) = 0;
    // Cuts the speech at once. 0 on success.
    virtual int stop() = 0;
    // 1 while speaking (also while the speech just asked for is being prepared), 0 when quiet,
    // -1 when the last speech failed. Returns 0 on success.
    virtual int status(qint32 &out) = 0;
    // The voice adjustment dialog. 0 on success.
    virtual int adjust(QObject *owner, const QString &title) = 0;
    // The text likely to be spoken next, to be made ahead of time if the engine can.
    virtual void prepare(const QString &text) { (void)text; }
    // How the names of the announcements in use read 町, 東, 原 and 新田 (readingrules.h), for
    // the words the engine's reader reads itself.
    virtual void setNameHabits(const NameHabits &habits) { (void)habits; }
};

// Creates the engine, possibly on another thread; `done` runs on the interface thread with the
// engine, or null when it cannot start.
class EngineStarter {
public:
    using Done = std::function<void(std::unique_ptr<SpeechEngine>)>;
    virtual ~EngineStarter() = default;
    // Whether start() can be expected to give an engine, answered at once and without loading it.
    virtual bool available() { return true; }
    virtual void start(Done done) = 0;
};

} // namespace kz::sound
