#include "engine/AlertEvent.h"
#include "engine/AlertSenders.h"
#include "engine/PushDelivery.h"

namespace kestrelon {
namespace {

// How long a push waits for the keyring before it goes without.
constexpr std::chrono::seconds kSecretWithin{30};

// A push the service did not take is told the user as a failed mail is.
asio::awaitable<void> Deliver(AlertRun& run, PushContent content) {
  const HostRecord& host = run.Snapshot();
  HttpReply reply =
      co_await DeliverPush(run.Context().passwords, host.push, std::move(content), kSecretWithin);
  if (reply.Succeeded()) co_return;
  const std::string problem = "The push alert about " + host.name +
                              " did not reach its service!\n\n" + reply.Summary();
  co_await run.ShowError(problem.c_str());
}

}  // namespace

// Counted before it is sent, as the message box is: a push counts as raised
// whatever the service made of it.
asio::awaitable<void> RaisePush(AlertRun& run) {
  run.CountRaised(KindOf(AlertKindId::Push));
  PushContent content{"Kestrelon - " + run.NameAndPort() + " - " + StatusText(run.Result()),
                      run.StatusLines("\n"),
                      run.Event(kEventDown, run.Snapshot().outage.downSince)};
  co_await Deliver(run, std::move(content));
}

asio::awaitable<void> RecoverPush(AlertRun& run, const Outage& outage) {
  if (run.Snapshot().push.notifyRecovery == 0) co_return;
  PushContent content{"Kestrelon - " + run.NameAndPort() + " - Recovered",
                      run.RecoveryBody("", outage),
                      run.Event(kEventRecovered, outage.downSince)};
  co_await Deliver(run, std::move(content));
}

asio::awaitable<void> EpisodePush(AlertRun& run, bool slow) {
  const std::string summary = run.EpisodeSummary(slow);
  PushContent content{"Kestrelon - " + run.NameAndPort() + " - " + summary,
                      run.EpisodeBody("", summary),
                      run.Event(slow ? kEventSlow : kEventNormal, "")};
  co_await Deliver(run, std::move(content));
}

}  // namespace kestrelon
