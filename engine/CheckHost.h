#pragma once

#include <asio/awaitable.hpp>

#include "engine/EchoService.h"
#include "engine/Engine.h"
#include "engine/Resolver.h"

namespace kestrelon {

class OwnLink;

// What a check uses besides the context: the engine's resolver, its one
// echo socket and the watch of the own link.
struct ProbeTools {
  Resolver& resolver;
  EchoService& echo;
  OwnLink& link;
};

inline constexpr const char* kUnableToOpenPing = "Unable to open Ping service!";
inline constexpr const char* kUnableToAllocate = "Unable to allocate memory!";
inline constexpr std::size_t kMaxEchoData = 512;

// One check of the host at position: resolve, echo, verify the service,
// record, and while monitoring, set the icon and raise the alerts.
asio::awaitable<void> CheckHost(EngineContext& context, ProbeTools tools, int position);

}  // namespace kestrelon
