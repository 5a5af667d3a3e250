#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <string>

#include "app/model/HostRecord.h"
#include "engine/Engine.h"

namespace kestrelon {

// A failure while monitoring: counts it for the host at position and raises,
// in the order audible, e-mail, file, message, each alert whose schedule
// matches, from the snapshot the check took at its start.
asio::awaitable<void> RaiseAlerts(EngineContext& context, int position,
                                  const HostRecord& snapshot, int result,
                                  const std::string& endTime);

}  // namespace kestrelon
