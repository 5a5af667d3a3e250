// Figures for push alerts, printed, never asserted: a round of 500 hosts
// that all fail (their service port on loopback is closed), with and without
// each failure pushing its alert to a local ntfy-like server over HTTPS at
// once. The pushes must not hold up the checks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/RoundRig.h"
#include "tests/engine/PushTestServer.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"

namespace kestrelon {
namespace {

using Clock = BenchClock;

using Bench = RoundRig;

// The certificates and the push server share the bench's temporary directory, and the server is
// given the certificate's and key's paths; if either fails to come up, nothing is measured.
int Main() {
  auto bench = std::make_unique<Bench>();
  test::Certificates certificates(bench->dir_.Path());
  test::PushServer server(bench->dir_.Path(), certificates.Path("server.pem"),
                          certificates.Path("server.key"));
  if (!certificates.Made() || !server.Started()) {
    std::fprintf(stderr, "bench_push: no certificates or no push server\n");
    return 1;
  }
  // Every host's service check goes to this closed port, so each check fails, and each failure is
  // a candidate for an alert.
  const std::uint16_t closed = test::ClosedPort();
  std::vector<HostRecord> quiet;
  for (int i = 0; i < 500; ++i) {
    HostRecord host;
    // The 500 names fill two loopback ranges: i / 250 picks the third octet and i % 250 + 1 the
    // fourth, so i = 260 gives 127.1.1.11.
    host.name = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    host.interval = 360;
    host.timeout = 1;
    host.packetSize = 32;
    host.verify = 1;
    host.port = closed;
    host.push.service = "ntfy";
    host.push.url = server.Https("/alerts");
    host.push.pushSchedule = {1, 1, 100};
    quiet.push_back(host);
  }
  // The pushing list is a copy that differs only in pushAlert, so both kinds of round check the
  // same hosts with the same settings.
  std::vector<HostRecord> pushing = quiet;
  for (HostRecord& host : pushing) host.pushAlert = 1;

  std::vector<double> without, with, delivered;
  std::size_t pushes = 0;
  // Each run takes a quiet round and a pushing round in turn, so both kinds see the machine in the
  // same state.
  for (int run = 0; run < 5; ++run) {
    without.push_back(bench->Round(quiet));
    // The start is taken before the pushing round, so the delivered time covers the round itself
    // plus the wait for its pushes.
    const auto start = Clock::now();
    with.push_back(bench->Round(pushing));
    // The server's count grows across runs, so the target grows too: 500 after the first run, 1000
    // after the second, and so on.
    pushes += 500;
    server.WaitForRequests(pushes);
    delivered.push_back(MsSince(start));
  }
  std::printf("500 hosts failing (closed service port on loopback), 5 rounds each\n");
  std::printf("  round without alerts:                        median %.1f ms\n", Median(without));
  std::printf("  round with 500 ntfy pushes over HTTPS:       median %.1f ms\n", Median(with));
  std::printf("  ratio with / without:                        %.3f (goal <= 1.05)\n",
              Median(with) / Median(without));
  std::printf("  StartMonitor to the 500th push received:     median %.1f ms\n", Median(delivered));
  // Round resets the frame before each round, so the box count covers only the last pushing round.
  std::printf("  pushes received: %zu of %zu; boxes (failed pushes) in the last round: %d\n",
              server.Requests().size(), pushes, bench->frame_.Boxes());
  if (bench->frame_.Boxes() > 0) std::printf("  the first: %s\n", bench->frame_.FirstBox().c_str());
  return 0;
}

}  // namespace
}  // namespace kestrelon

int main() { return kestrelon::Main(); }
