#pragma once
// The program's orderly end: the strip emptied (which ends a running scroll), the panel's and the
// keypad's shapes released, every sound slot closed, the speech engine released, the settings
// written, then the program quits. It runs once; a second request finds it running.
#include "console/frmctl.h"

#include <functional>
#include <vector>

namespace kz {

class Form1;
class SettingsStore;
class SoundPort;
class TapePort;

// Leaving the event loop, through a port so that tests see it.
class ProgramExit {
public:
    virtual ~ProgramExit() = default;
    virtual void exit() = 0;
};

class QtProgramExit final : public ProgramExit {
public:
    void exit() override;
};

class OrderlyEnd final : public ProgramEnd {
public:
    OrderlyEnd(Form1 &panel, SoundPort &sound, TapePort &tape, ProgramExit &exit);
    // Attached once they are built: the console knows the end, the settings know the console.
    void attach(frmCtl &console, SettingsStore &settings);
    // Further files written after the settings file (the boards' own settings).
    void alsoSave(std::function<void()> save) { m_saves.push_back(std::move(save)); }

    bool ending() const override { return m_ending; }
    void orderlyEnd() override;

private:
    Form1 &m_panel;
    SoundPort &m_sound;
    TapePort &m_tape;
    ProgramExit &m_exit;
    frmCtl *m_console = nullptr;
    SettingsStore *m_settings = nullptr;
    std::vector<std::function<void()>> m_saves;
    bool m_ending = false;
};

} // namespace kz
