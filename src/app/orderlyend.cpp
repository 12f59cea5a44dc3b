/*
 * Runs the shutdown steps in a fixed order and leaves the event loop last, after the files are
 * written. Without a prior attach() the keypad step and the settings file are skipped.
 */
#include "app/orderlyend.h"

#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "settings/settingsfile.h"
#include "sound/soundport.h"

#include <QCoreApplication>

namespace kz {

void QtProgramExit::exit()
{
    QCoreApplication::exit(0);
}

OrderlyEnd::OrderlyEnd(Form1 &panel, SoundPort &sound, TapePort &tape, ProgramExit &exit)
    : m_panel(panel), m_sound(sound), m_tape(tape), m_exit(exit)
{
}

void OrderlyEnd::attach(frmCtl &console, SettingsStore &settings)
{
    m_console = &console;
    m_settings = &settings;
}

void OrderlyEnd::orderlyEnd()
{
    if (m_ending) return;
    // Set before the first step, so that a request made from within a step returns at once.
    m_ending = true;
    m_panel.ChimeiCtl()->SetChimei(QString());
    m_panel.DeleteRgn();
    if (m_console) m_console->releaseKeypadShapes();
    m_sound.SndCloseAll();
    m_tape.TapeRelease();
    if (m_settings) m_settings->SaveIni();
    for (const auto &save : m_saves) save();
    m_exit.exit();
}

} // namespace kz
