#pragma once

#include <asio/awaitable.hpp>
#include <span>

#include "model/AlertKinds.h"
#include "engine/AlertRun.h"

namespace kestrelon {

// How each kind is raised: through FrameServices or a sender of its own.
struct KindSender {
  AlertKindId kind;
  // One alert; it counts itself (AlertRun::CountRaised).
  asio::awaitable<void> (*raise)(AlertRun& run);
  // Kinds with a recovery bit: the notice when the host is back, and what
  // goes when none is sent.
  asio::awaitable<void> (*recover)(AlertRun& run, const Outage& outage) = nullptr;
  void (*withdraw)(AlertRun& run) = nullptr;
  // What the operator reads when a send ended without an error ("delivered");
  // none: there is nothing to tell beyond that it was raised.
  const char* success = nullptr;
  // Kinds that tell of slow episodes: its start (slow) or its end.
  asio::awaitable<void> (*episode)(AlertRun& run, bool slow) = nullptr;
};

// Every kind's sender in the order a failure raises them: those that wait
// for nobody first, the message box, which waits for the user, late.
std::span<const KindSender> KindSenders();

// The push kind's (PushAlert.cpp).
asio::awaitable<void> RaisePush(AlertRun& run);
asio::awaitable<void> RecoverPush(AlertRun& run, const Outage& outage);
asio::awaitable<void> EpisodePush(AlertRun& run, bool slow);

// The e-mail kind's (MailSender.cpp).
asio::awaitable<void> RaiseMail(AlertRun& run);
asio::awaitable<void> RecoverMail(AlertRun& run, const Outage& outage);
asio::awaitable<void> EpisodeMail(AlertRun& run, bool slow);

}  // namespace kestrelon
