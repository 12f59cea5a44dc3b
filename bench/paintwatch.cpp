/*
 * Talks to the X server over its own xcb connection and keeps the time of the last reported
 * drawing and the set of windows drawn into. open() hands out an object only once the display and
 * DAMAGE have answered. After that, watch() attaches a damage object to a window, and poll()
 * passes queued events to handle(), which updates that state. Nothing is read in the background,
 * so the state moves only while poll() runs.
 */
#include "paintwatch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>

namespace kzbench {

std::unique_ptr<PaintWatch> PaintWatch::open()
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an error state on the connection, which still has to be
    // disconnected to free it.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        xcb_disconnect(c);
        return nullptr;
    }
    // DAMAGE requires the version exchange before its other requests.
    xcb_damage_query_version_reply_t *v =
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr);
    if (!v) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::free(v);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    std::unique_ptr<PaintWatch> w(new PaintWatch);
    w->m_c = c;
    w->m_root = it.data->root;
    // The server assigns extension event numbers at run time, so the code is kept per connection.
    w->m_damageEvent = std::uint8_t(ext->first_event + XCB_DAMAGE_NOTIFY);
    return w;
}

PaintWatch::~PaintWatch()
{
    if (m_c) xcb_disconnect(m_c);
}

void PaintWatch::watchNewWindows()
{
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_c);
}

void PaintWatch::watch(std::uint32_t window)
{
    if (m_damages.count(window)) return;
    const xcb_damage_damage_t d = xcb_generate_id(m_c);
    // Windows that cannot be drawn into (input only) refuse it; the error is read and dropped.
    xcb_damage_create(m_c, d, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    m_damages[window] = d;
    xcb_flush(m_c);
}

void PaintWatch::clear()
{
    // Drains queued events first, or older drawing would be counted after the reset.
    poll(0);
    m_drawn.clear();
    m_last.reset();
}

void PaintWatch::handle(void *raw)
{
    auto *e = static_cast<xcb_generic_event_t *>(raw);
    // The top bit only marks events sent by another client. Errors have type 0, match neither
    // branch and are dropped.
    const std::uint8_t type = e->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
        auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
        if (c->parent == m_root) watch(c->window);
    } else if (type == m_damageEvent) {
        auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(e);
        m_last = Clock::now();
        m_drawn.insert(d->drawable);
        // Taken off, so that the next drawing is told again.
        xcb_damage_subtract(m_c, d->damage, XCB_NONE, XCB_NONE);
        xcb_flush(m_c);
    }
}

void PaintWatch::poll(int ms)
{
    pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
    bool waited = false;
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            handle(e);
            std::free(e);
            waited = true;
        }
        // Waits at most once: after a wake-up ms is 0, so the next pass drains and returns.
        if (waited || ms <= 0 || xcb_connection_has_error(m_c)) return;
        if (::poll(&p, 1, ms) <= 0) return;
        waited = false;
        ms = 0;
    }
}

std::optional<PaintWatch::Clock::time_point> PaintWatch::untilDrawn(int windows, int quietMs, int timeoutMs,
                                                                     const std::function<void()> &between)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        if (between) between();
        poll(between ? 0 : 1);
        // With quietMs 50 and the last damage read at 120 ms, this breaks at 170 ms at the
        // earliest.
        if (m_last && windowsDrawn() >= windows && Clock::now() - *m_last >= std::chrono::milliseconds(quietMs)) break;
        if (between) poll(0);
    }
    return windowsDrawn() >= windows ? m_last : std::nullopt;
}

} // namespace kzbench
