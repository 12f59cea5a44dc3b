#pragma once
#include <functional>

namespace kz::waits {

// Runs pending paint and timer work once, but no user input, so a handler can let the windows
// show its changes without another handler starting in the middle of it.
void repaintPass();

// Waits the given time while the windows keep painting; user input is held back and handled after.
void blockingWait(int milliseconds);

// Tests replace both so that nothing waits for real. Empty functions restore the real ones.
void setRepaintPass(std::function<void()> fn);
void setBlockingWait(std::function<void(int)> fn);

} // namespace kz::waits
