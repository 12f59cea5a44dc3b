#include "app/program.h"

#include "app/boardremote.h"
#include "app/boards.h"
#include "app/chartmenu.h"
#include "app/ledzoom.h"
#include "app/orderlyend.h"
#include "console/backlight.h"
#include "console/fareoperation.h"
#include "fare/faretable.h"
#include "companion/companion.h"
#include "console/frmctl.h"
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/msgbox.h"
#include "platform/waits.h"
#include "preview/pluginhost.h"
#include "settings/frmoption.h"
#include "settings/optionapplier.h"
#include "settings/plugindescription.h"
#include "settings/optionvalues.h"
#include "settings/settingsfile.h"
#include "platform/appinfo.h"
#include "sound/audiooutput.h"
#include "sound/mixer.h"
#include "sound/soundplayer.h"
#include "sound/soundport.h"
#include "sound/japanesevoice.h"
#include "app/readingsource.h"
#include "sound/tape.h"
#include "sound/voicedialog.h"
#include "sound/voicestarter.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kz {

struct Program::Parts {
    // The edges: what the program asks of the desktop, the user and the devices.
    QtMessageBoxes qtBoxes;
    ReportingBoxes boxes{qtBoxes}; // tell the board's service of a failure first
    companion::QtDialogs dialogs;
    QtDesktop desktop;
    EventLoopWaits eventLoopWaits;
    WatchedWaits waits{eventLoopWaits}; // counted: the board's service takes no call while one runs
    SystemClock clock;
    preview::PluginHost tickets;
    // The mixer outlives the output that pulls from it; the player uses both.
    sound::Mixer mixer;
    std::unique_ptr<sound::AudioOutput> output = sound::createAudioOutput(mixer);
    sound::SoundPlayer sound{mixer, *output, waits, appinfo::exeBaseName()};
    // The speech engine loads on a thread of its own, so that the windows need not wait for it.
    sound::QtVoiceAdjuster voiceAdjuster;
    QString voiceFile; // set before the engine starts
    sound::JapaneseVoiceStarter engineStarter{[this]() -> std::unique_ptr<sound::SpeechEngine> {
        return sound::JapaneseVoice::create(mixer, *output, voiceFile, &voiceAdjuster);
    }};
    QtProgramExit exit;

    // The program-wide data.
    FareData fares;
    OptionValues options;
    CustColors custColors{};
    sound::Tape tape{sound, engineStarter, companion::GetOsInfo()};

    Form1 panel{boxes, dialogs, desktop, clock};
    // Both board styles, fed by the same route; the LCD's window is made when first shown.
    Boards boards{panel, options, clock, boxes};
    Backlight backlight{options, panel, boxes};
    FareOperation operation{fares, options, boards.display(), sound, tape, boxes, waits, clock, tickets};
    OrderlyEnd end{panel, sound, tape, exit};
    frmCtl console{operation, backlight, panel, tape, boxes, dialogs, end, clock, &dialog};
    PluginDescription description{tickets, &console};
    OptionApplier applier{options, panel, &backlight, &description};
    // Built when the console first asks for it (the console is handed its place before): most runs
    // never open it, and its construction was a fifth of the start.
    struct DialogSource final : OptionsDialogSource {
        Parts &parts;
        std::unique_ptr<frmOption> dialog;
        explicit DialogSource(Parts &p) : parts(p) {}
        QDialog &optionsDialog() override
        {
            if (!dialog) {
                dialog = std::make_unique<frmOption>(parts.options, parts.applier, parts.custColors, parts.dialogs,
                                                     parts.boxes, parts.desktop, parts.description, &parts.console,
                                                     &parts.console);
            }
            return *dialog;
        }
    } dialog{*this};
    SettingsFile settings{panel, applier, console, custColors, boxes};
    // The board on the session bus, pressing the console's buttons.
    BoardRemote remote{operation, console, panel, backlight, waits, boxes};
};

Program::Program(const QString &settingsFile) : m(std::make_unique<Parts>())
{
    if (!settingsFile.isEmpty()) m->settings.setFile(settingsFile);
    m->voiceFile = sound::voiceSettingsFile(m->settings.path());
    m->panel.setConsole(&m->console);
    m->panel.installEventFilter(&m->console);
    // What the dialog's load sets, before the defaults and the settings file.
    loadOptionDefaults(m->options, m->clock);
    m->end.attach(m->console, m->settings);
    m->boards.setSettingsFile(m->settings.path());
    m->boards.setCloseFilter(&m->console);
    QObject::connect(&m->backlight, &Backlight::stateChanged, &m->boards.lcdBoard(), &lcd::LcdBoard::setBacklight);
    // The delay a follower of the real bus sets: the LCD board tells it, the LED board has no place for it.
    m->remote.setDelayShown([this](int seconds) { m->boards.lcdBoard().setDelay(seconds); });
    // The kana and the English of stops the names file has no reading of: the speech reader's,
    // as the words are spelled.
    m->boards.setReadingSource(spelledReadingSource(m->boards.lcdBoard()));
    m->end.alsoSave([this] { m->boards.save(); });
    attachLedZoom(m->boards, m->panel);
    attachFareChart(m->boards, m->operation, m->fares, m->panel, m->options);
}


void Program::chooseBoard(std::optional<BoardSettings::Style> style, std::optional<int> fullScreen)
{
    m->boards.chooseAtStart(style, fullScreen);
}

QWidget &Program::boardWindow() { return m->boards.chosenWindow(); }
Boards &Program::boards() { return m->boards; }

MessageBoxes &Program::messageBoxes() { return m->boxes; }
bool Program::ending() const { return m->end.ending(); }

Program::~Program() = default;

frmCtl &Program::console() { return m->console; }
Form1 &Program::panel() { return m->panel; }

namespace {

// The console's bottom-right corner at the screen's, inside the part that panels and docks leave free.
void placeAtBottomRight(QWidget &console)
{
    const QScreen *screen = console.screen() ? console.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QSize outer = console.frameGeometry().size();
    console.move(area.right() + 1 - outer.width(), area.bottom() + 1 - outer.height());
}

} // namespace

void Program::start()
{
    Form1 &panel = m->panel;
    frmCtl &console = m->console;

    // The bus is reached only once the board and the console have painted.
    m->remote.offerWhenPainted({&m->boards.chosenWindow(), &console});
    panel.ResetFareCells();
    // The console's load handler runs first: the defaults below ask it for the backlight state.
    console.load();
    m->applier.SetPanelDefaults();

    const bool saved = QFile::exists(m->settings.path());
    console.show();
    console.raise();
    panel.move(0, 0);
    panel.applyRoundedShape();
    // Without a settings file nothing moves the board: it is shown with the console, so that both
    // are mapped and painted in the same pass instead of the board after the console's paint.
    if (!saved) m->boards.showChosen();
    QCoreApplication::processEvents();
    placeAtBottomRight(console);
    m->settings.LoadIni();
    if (saved) m->boards.showChosen();
    if (!saved) {
        // A window manager tells the frame's size only once the window is mapped: place the console
        // again then, unless the user has moved it meanwhile.
        const QPoint placed = console.pos();
        QTimer::singleShot(300, &console, [&console, placed] {
            if (console.pos() == placed) placeAtBottomRight(console);
        });
    }
}

void Program::endWithoutAsking()
{
    m->end.orderlyEnd();
}

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the interface thread does the rest.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

void installTerminationSignals(Program &program)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&program] {
        char buf[16];
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
        // A second signal while the end runs finds it already running and changes nothing.
        program.endWithoutAsking();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

} // namespace kz
