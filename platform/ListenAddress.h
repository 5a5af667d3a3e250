#pragma once

#include <optional>
#include <string>

#include "model/Result.h"

namespace kestrelon {

// Where an HTTP endpoint is to listen, as a user types it: "PORT" or
// ":PORT" (loopback only), "IPV4:PORT" or "[IPV6]:PORT"; blanks at the ends
// are ignored. The address to bind ("127.0.0.1:9917"), empty for an empty
// text (no endpoint), nothing when the text is none of these.
std::optional<std::string> ListenBindAddress(const std::string& listen);

// Why no socket can listen at `bind` (as ListenBindAddress gives it) just
// now, in the system's words ("Address already in use"); empty when one can.
std::string ListenProblem(const std::string& bind);

// A non-blocking TCP socket listening at `bind`, IPv4 or IPv6, close-on-exec;
// the system's reason when there can be none.
Result<int> OpenListenSocket(const std::string& bind);

// The port a socket is bound to; 0 when it is not.
int BoundPort(int fd);

}  // namespace kestrelon
