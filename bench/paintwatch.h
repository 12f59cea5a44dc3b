#pragma once
// Pixels as a user sees them: the X server's DAMAGE extension, watched from a connection of the
// bench's own, tells when drawing has reached a window on the screen (not when the program
// believes it has painted). Null where there is no X display or no DAMAGE.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

struct xcb_connection_t;

namespace kzbench {

class PaintWatch {
public:
    using Clock = std::chrono::steady_clock;

    static std::unique_ptr<PaintWatch> open();
    ~PaintWatch();

    // Every window made on the screen from now on (children of the root: no window manager
    // under the bench's Xvfb) is watched from its creation, before anything can draw into it.
    void watchNewWindows();
    // One window of this process or another, by its id.
    void watch(std::uint32_t window);
    // Forgets what was seen so far (windows stay watched).
    void clear();

    // Reads what the server has sent, waiting up to ms for something.
    void poll(int ms);
    // When drawing last reached a watched window, and how many windows have been drawn into.
    std::optional<Clock::time_point> lastDamage() const { return m_last; }
    int windowsDrawn() const { return int(m_drawn.size()); }

    // Polls (running `between` between polls, the program's own events where it is this
    // process) until `windows` windows have been drawn into and nothing more has come for
    // quietMs, or until timeoutMs; the time drawing last reached a window, if any.
    std::optional<Clock::time_point> untilDrawn(int windows, int quietMs, int timeoutMs,
                                                const std::function<void()> &between = {});

private:
    PaintWatch() = default;
    void handle(void *event);

    xcb_connection_t *m_c = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_damageEvent = 0;
    std::map<std::uint32_t, std::uint32_t> m_damages; // window -> damage object
    std::set<std::uint32_t> m_drawn;
    std::optional<Clock::time_point> m_last;
};

} // namespace kzbench
