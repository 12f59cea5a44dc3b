#pragma once
#include <functional>

namespace kz {

// The two waits of the interface thread. Handlers reach them through this port so that tests can
// stand in a fake that waits for nothing.
class Waits {
public:
    virtual ~Waits() = default;
    // Runs pending paint and timer work once, but no user input, so a handler can let the windows
    // show its changes without another handler starting in the middle of it.
    virtual void repaintPass() = 0;
    // Waits the given time while the windows keep painting; user input is held back and handled after.
    virtual void blockingWait(int milliseconds) = 0;
    // Waits, painting but holding input, until done() answers true; done() is asked every few
    // milliseconds and whenever an event arrives.
    virtual void blockingWaitUntil(const std::function<bool()> &done) = 0;
};

// The real waits: local event loops that exclude user input.
class EventLoopWaits final : public Waits {
public:
    void repaintPass() override;
    void blockingWait(int milliseconds) override;
    void blockingWaitUntil(const std::function<bool()> &done) override;
};


} // namespace kz
