#include "app/core/MetricsServer.h"

#include <stdexcept>
#include <utility>

#include "model/SettingsKeys.h"
#include "platform/ListenAddress.h"
#include "platform/SecretFile.h"

namespace kestrelon {
namespace {

std::string HostOf(const std::string& bind) { return bind.substr(0, bind.rfind(':')); }

std::string PortOf(const std::string& bind) { return bind.substr(bind.rfind(':') + 1); }

std::string Malformed(const std::string& listen) {
  return "metrics: \"" + listen +
         "\" is no address to listen at; give a port (9917) or an address and a port "
         "(192.0.2.7:9917, [::1]:9917).";
}

}  // namespace

std::string MetricsAccount(std::string_view user) { return "metrics://" + std::string(user); }

MetricsServer::MetricsServer(Profile& store, std::shared_ptr<MetricsCollector> collector,
                             PasswordLookup keyring)
    : store_(store), collector_(std::move(collector)), keyring_(std::move(keyring)) {}

MetricsServer::~MetricsServer() {
  endpoint_.reset();
  if (retiring_.joinable()) retiring_.join();
}

bool MetricsServer::Start(const MetricsOptions& options, std::string& error) {
  passwordFile_ = options.passwordFile.empty()
                      ? store_.GetString(kMetricsSection, kMetricsPasswordFileKey)
                      : options.passwordFile;
  listen_ = options.listen.empty() ? store_.GetString(kMetricsSection, kMetricsListenKey)
                                   : options.listen;
  const auto bind = ListenBindAddress(listen_);
  if (!bind) {
    error = Malformed(listen_);
    return false;
  }
  if (!bind->empty()) endpoint_ = Open(*bind, error);
  return bind->empty() || endpoint_;
}

bool MetricsServer::Move(const std::string& listen, std::string& error) {
  const auto bind = ListenBindAddress(listen);
  if (!bind) {
    error = Malformed(listen);
    return false;
  }
  std::unique_ptr<MetricsEndpoint> next;
  if (!bind->empty()) {
    next = Reopen(*bind, error);
    if (!next) return false;
  }
  Retire(std::exchange(endpoint_, std::move(next)));
  listen_ = listen;
  store_.WriteString(kMetricsSection, kMetricsListenKey, listen_);
  return true;
}

// The new endpoint comes up before the old one goes, so a scrape finds one
// of them; only a move to another address on the same port lets go first.
std::unique_ptr<MetricsEndpoint> MetricsServer::Reopen(const std::string& bind,
                                                       std::string& error) {
  // A move back to where the last one was finds that port free.
  if (retiring_.joinable()) retiring_.join();
  auto next = Open(bind, error);
  if (next || !endpoint_ || PortOf(bind) != std::to_string(endpoint_->Port())) return next;
  const std::string old = endpoint_->Bind();
  endpoint_.reset();
  next = Open(bind, error);
  std::string again;
  if (!next) endpoint_ = Open(old, again);
  return next;
}

// A server takes up to two seconds to stop, waiting out its poll: the old
// endpoint stops on a thread of its own, so OK in the options does not hang.
void MetricsServer::Retire(std::unique_ptr<MetricsEndpoint> old) {
  if (!old) return;
  if (retiring_.joinable()) retiring_.join();
  retiring_ = std::thread([old = std::move(old)]() mutable { old.reset(); });
}

std::unique_ptr<MetricsEndpoint> MetricsServer::Open(const std::string& bind,
                                                     std::string& error) const {
  if (const std::string problem = ListenProblem(bind); !problem.empty()) {
    error = "Unable to serve metrics at " + bind + ": " + problem + ".";
    return nullptr;
  }
  const std::string user = store_.GetString(kMetricsSection, kMetricsUserKey, "kestrelon");
  const Secret password = Password(user);
  if (!password.error.empty()) {
    error = "metrics: " + password.error;
    return nullptr;
  }
  try {
    return std::make_unique<MetricsEndpoint>(bind, collector_, user, password.value);
  } catch (const std::exception& e) {
    error = "Unable to serve metrics at " + bind + ": " + e.what();
    return nullptr;
  }
}

// The credential and the file are read before the keyring is asked, so a
// file others can read is refused also where the keyring has the password.
Secret MetricsServer::Password(const std::string& user) const {
  const Secret given = ReadGivenSecret("metrics-password", passwordFile_, nullptr);
  if (!given.error.empty() || !keyring_) return given;
  if (PasswordAnswer answer = keyring_(MetricsAccount(user)); answer.password)
    return {*answer.password, {}};
  return given;
}

std::string MetricsServer::Url() const {
  if (!endpoint_) return {};
  return "http://" + HostOf(endpoint_->Bind()) + ":" + std::to_string(Port()) + "/metrics";
}

}  // namespace kestrelon
