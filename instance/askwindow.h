#pragma once

// A later start asking the window of its notes file. It runs before the
// start has an event loop, so it talks over the socket with plain blocking
// calls and a deadline rather than through QLocalSocket, whose waiting
// wants the notifiers of an event loop.

#include "request.h"

#include <chrono>
#include <optional>

namespace instance {

// The window's reply; nothing where no window of this user listens for the
// file (none runs, or it ended and left its socket behind), or it did not
// answer by the deadline.
std::optional<Reply> askWindow(const Request& request, std::chrono::milliseconds wait);

}  // namespace instance
