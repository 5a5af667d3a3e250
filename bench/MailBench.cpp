// Figures for alert mail, printed, never asserted: a round of 500 hosts, 50
// of them failing, with and without each failure mailing its alert to a TLS
// server at once, signing in with a password the engine asks for. The mails
// must not hold up the checks of the other hosts.
// Needs root: it runs in network namespaces of its own.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/RoundRig.h"
#include "tests/engine/NetnsLab.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"

namespace kestrelon {
namespace {

using Clock = BenchClock;

// Answers every look-up at once, as an unlocked keyring nearly does.
class OnePassword : public SmtpPasswords {
 public:
  void Find(const std::string&, std::function<void(PasswordAnswer)> done) override {
    done({"s3cret", ""});
  }
};

struct Bench : RoundRig {
  Bench() : RoundRig(&passwords_) {}
  OnePassword passwords_;
};

HostRecord Host(const std::string& name) {
  HostRecord host;
  host.name = name;
  host.interval = 360;
  host.timeout = 1;
  host.packetSize = 32;
  host.retries = 0;
  return host;
}

int Main() {
  test::NetnsLab lab;
  if (!lab.Ready()) {
    std::fprintf(stderr, "bench_mail: %s\n", lab.Why().c_str());
    return 1;
  }
  std::vector<std::string> silent;
  for (int i = 1; i <= 50; ++i) {
    silent.push_back("198.18.3." + std::to_string(i));
    if (!lab.Exec("s", "ip addr add " + silent.back() + "/32 dev s0")) return 1;
  }
  if (!lab.Exec("r", "ip route add 198.18.3.0/24 via 198.18.2.2")) return 1;

  test::InNamespace client(lab.Name("c"));
  if (!client.Entered()) return 1;
  auto bench = std::make_unique<Bench>();
  test::Certificates certificates(bench->dir_.Path());
  // Started from inside the client namespace, so it listens there.
  test::RealSmtpServer server(bench->dir_.Path(), 0,
                              {"--tls", certificates.Path("server.pem"),
                               certificates.Path("server.key"), "--auth", "ops:s3cret"});
  if (!certificates.Made() || server.Port() == 0) {
    std::fprintf(stderr, "bench_mail: no certificates or no mail server\n");
    return 1;
  }

  std::vector<HostRecord> quiet, mailing;
  for (int i = 0; i < 450; ++i)
    quiet.push_back(Host("127." + std::to_string(i / 200) + "." + std::to_string(i % 200) + ".1"));
  for (const std::string& name : silent) {
    HostRecord host = Host(name);
    host.email = {"localhost", "monitor@example.com", "ops@example.com", "", "", {1, 1, 100}};
    host.email.serverPort = server.Port();
    host.email.security = SecurityTls;
    host.email.signIn = 1;
    host.email.userName = "ops";
    quiet.push_back(host);
  }
  mailing = quiet;
  for (HostRecord& host : mailing) host.emailAlert = !host.email.server.empty();

  std::vector<double> without, with, delivered;
  int mails = 0;
  for (int run = 0; run < 5; ++run) {
    without.push_back(bench->Round(quiet));
    const auto start = Clock::now();
    with.push_back(bench->Round(mailing));
    mails += 50;
    server.WaitForMail(mails);
    delivered.push_back(MsSince(start));
  }
  std::printf("500 hosts (450 answering on loopback, 50 silent), timeout 1 s, 5 rounds each\n");
  std::printf("  round without alerts:                        median %.1f ms\n", Median(without));
  std::printf("  round with 50 signed-in mails over TLS:      median %.1f ms\n", Median(with));
  std::printf("  ratio with / without:                        %.3f\n",
              Median(with) / Median(without));
  std::printf("  StartMonitor to the 50th mail stored:        median %.1f ms\n", Median(delivered));
  std::printf("  boxes shown (failed mails):                  %d\n", bench->frame_.Boxes());
  return 0;
}

}  // namespace
}  // namespace kestrelon

int main() { return kestrelon::Main(); }
