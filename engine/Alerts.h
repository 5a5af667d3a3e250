#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <string>

#include "model/HostRecord.h"
#include "engine/Engine.h"
#include "engine/HoldBack.h"
#include "engine/Resolver.h"
#include "engine/SmtpClient.h"

namespace kestrelon {

// A failure while monitoring: counts it for the host at position and raises,
// in the senders' order (AlertSenders.h: audible, e-mail, file, message,
// notification), each alert whose schedule comes due (AlertDue.h), from the snapshot the check took at its start. The
// mail server's name is looked up through resolver; smtp gives its waits, and
// a port that stands in for the host's. A host whose alerts are held back
// (HoldBack.h), by its own settings or as found by the caller, counts its
// failures and raises nothing.
asio::awaitable<void> RaiseAlerts(EngineContext& context, Resolver& resolver, int position,
                                  const HostRecord& snapshot, int result,
                                  const std::string& endTime, const SmtpOptions& smtp,
                                  HoldBack found = HoldBack::None);

// A good result while monitoring: the host's outage ends. When it alerted
// during the outage and "Notify Recovery" is on, each kind that alerted and
// can carry it sends a recovery notice (not while its alerts are held back),
// the notification in place of the host's failure notification, which goes
// where no notice is sent; with "Count In A Row" its failure and alert
// counters start again from zero.
asio::awaitable<void> AfterRecovery(EngineContext& context, Resolver& resolver, int position,
                                    const HostRecord& snapshot, int result,
                                    const std::string& endTime, const SmtpOptions& smtp);

// A good result while monitoring, of a host watched for slow episodes
// (SlowEpisodes.h): the operator is told when an episode starts or ends; its
// alert goes through each kind that tells of episodes and is on, unless the
// host's alerts are held back (by its settings or as found), and waits for a
// check that is not; its end, "Back to normal", goes through the kinds that
// told of it, unless a pause holds it back.
asio::awaitable<void> TellEpisode(EngineContext& context, Resolver& resolver, int position,
                                  const HostRecord& snapshot, int result,
                                  const std::string& endTime, const SmtpOptions& smtp,
                                  HoldBack found = HoldBack::None);

// "1 h 5 min 3 s": how long an outage lasted.
std::string DurationText(std::int64_t seconds);

}  // namespace kestrelon
