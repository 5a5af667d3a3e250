/*
 * Runs the metrics endpoint under settings from the command line and the profile, and keeps it
 * going across address changes and a password that cannot yet be had. Check validates the options
 * without listening. Start, Move and the retry timer all open endpoints through Open, which
 * refuses to serve while a wanted password is missing. Then WaitForPassword arms the single-shot
 * timer with a growing delay, and Retry tries again and reports through onNote. listen_,
 * passwordFile_, waiting_, waitingBind_ and nextRetry_ are the state these calls share.
 */
#include "app/web/MetricsServer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "model/SettingsKeys.h"
#include "platform/ListenAddress.h"
#include "platform/SecretFile.h"

namespace kestrelon {
namespace {

// Retry delays double up to this cap.
constexpr std::chrono::milliseconds kLongestRetry = std::chrono::minutes(10);

// rfind keeps IPv6 brackets whole: "[::1]:9917" gives host "[::1]" and port "9917".
std::string HostOf(const std::string& bind) { return bind.substr(0, bind.rfind(':')); }

std::string PortOf(const std::string& bind) { return bind.substr(bind.rfind(':') + 1); }

std::string Malformed(const std::string& listen) {
  return "metrics: \"" + listen +
         "\" is no address to listen at; give a port (9917) or an address and a port "
         "(192.0.2.7:9917, [::1]:9917).";
}

// The options with what the command line leaves out taken from the store.
MetricsOptions Resolved(Profile& store, const MetricsOptions& options) {
  // A command-line value wins; an empty one falls back to the profile.
  return {options.listen.empty() ? store.GetString(kMetricsSection, kMetricsListenKey)
                                 : options.listen,
          options.passwordFile.empty() ? store.GetString(kMetricsSection, kMetricsPasswordFileKey)
                                       : options.passwordFile};
}

std::string User(Profile& store) {
  // kestrelon is the user when the profile names none; FindPassword tells the two apart by reading
  // the key without this default.
  return store.GetString(kMetricsSection, kMetricsUserKey, "kestrelon");
}

// Basic authentication ends the user at the first colon: no scraper could sign in.
std::string UserProblem(const std::string& user) {
  if (user.find(':') == std::string::npos) return {};
  return "metrics: the user \"" + user + "\" (key User) holds a colon, which HTTP basic "
         "authentication does not allow.";
}

}  // namespace

std::string MetricsAccount(std::string_view user) { return "metrics://" + std::string(user); }

MetricsServer::MetricsServer(Profile& store, std::shared_ptr<MetricsCollector> collector,
                             PasswordLookup keyring)
    : store_(store), collector_(std::move(collector)), keyring_(std::move(keyring)) {
  // Single-shot, since each wait sets its own next delay.
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, [this] { Retry(); });
}

MetricsServer::~MetricsServer() = default;

Result<void> MetricsServer::Check(Profile& store, const MetricsOptions& options) {
  const MetricsOptions given = Resolved(store, options);
  const auto bind = ListenBindAddress(given.listen);
  if (!bind) return Failure{Malformed(given.listen)};
  // An empty bind address means metrics are off, which is no error.
  if (bind->empty()) return {};
  if (const std::string problem = ListenProblem(*bind); !problem.empty())
    return Failure{"Unable to serve metrics at " + *bind + ": " + problem + "."};
  if (std::string problem = UserProblem(User(store)); !problem.empty())
    return Failure{std::move(problem)};
  // The password file is only read here, to catch errors such as a file others can read; the
  // keyring is not asked.
  const Secret secret = ReadGivenSecret("metrics-password", given.passwordFile, nullptr);
  if (!secret.error.empty()) return Failure{"metrics: " + secret.error};
  return {};
}

Result<void> MetricsServer::Start(const MetricsOptions& options) {
  const MetricsOptions given = Resolved(store_, options);
  // Kept for Retry and FindPassword, which read them later.
  listen_ = given.listen;
  passwordFile_ = given.passwordFile;
  const auto bind = ListenBindAddress(listen_);
  if (!bind) return Failure{Malformed(listen_)};
  if (bind->empty()) return {};
  std::string error, missing;
  endpoint_ = Open(*bind, error, &missing);
  if (!missing.empty()) WaitForPassword(*bind, std::move(missing));
  // Waiting for a password counts as started; any other failure is returned.
  if (endpoint_ || !waiting_.empty()) return {};
  return Failure{std::move(error)};
}

Result<void> MetricsServer::Move(const std::string& listen) {
  const auto bind = ListenBindAddress(listen);
  if (!bind) return Failure{Malformed(listen)};
  // An empty address leaves next null, which closes the endpoint below.
  std::unique_ptr<MetricsEndpoint> next;
  if (!bind->empty()) {
    std::string error;
    next = Reopen(*bind, error);
    if (!next) return Failure{std::move(error)};
  }
  // This runs only after a successful open, so a failed move leaves the old endpoint and any
  // pending wait untouched.
  endpoint_ = std::move(next);
  retry_.stop();
  waiting_.clear();
  nextRetry_ = {};
  listen_ = listen;
  store_.WriteString(kMetricsSection, kMetricsListenKey, listen_);
  return {};
}

// The new endpoint comes up before the old one goes, so a scrape finds one
// of them; only a move to another address on the same port lets go first.
std::unique_ptr<MetricsEndpoint> MetricsServer::Reopen(const std::string& bind,
                                                       std::string& error) {
  auto next = Open(bind, error);
  if (next || !endpoint_ || PortOf(bind) != std::to_string(endpoint_->Port())) return next;
  const std::string old = endpoint_->Bind();
  endpoint_.reset();
  next = Open(bind, error);
  std::string again;
  if (!next) endpoint_ = Open(old, again);
  return next;
}

void MetricsServer::WaitForPassword(const std::string& bind, std::string why) {
  // Only a change of reason during a wait is noted; the first wait sends no note here.
  if (why != waiting_ && !waiting_.empty() && onNote) onNote(why);
  waiting_ = std::move(why);
  waitingBind_ = bind;
  // The delays run firstRetry, twice that, four times that, and so on up to ten minutes.
  nextRetry_ = nextRetry_.count() == 0 ? firstRetry : std::min(nextRetry_ * 2, kLongestRetry);
  retry_.start(nextRetry_);
}

void MetricsServer::Retry() {
  std::string error, missing;
  endpoint_ = Open(waitingBind_, error, &missing);
  // Still missing: wait again with the doubled delay.
  if (!missing.empty()) return WaitForPassword(waitingBind_, std::move(missing));
  // Any other outcome ends the waiting; a failure for another reason is noted but not retried.
  waiting_.clear();
  nextRetry_ = {};
  if (!onNote) return;
  onNote(endpoint_ ? "metrics at " + Url() + "." : error);
}

// Nothing is served without the password where one is wanted: missing then
// says why, and nothing is opened.
std::unique_ptr<MetricsEndpoint> MetricsServer::Open(const std::string& bind, std::string& error,
                                                     std::string* missing) const {
  if (const std::string problem = ListenProblem(bind); !problem.empty()) {
    error = "Unable to serve metrics at " + bind + ": " + problem + ".";
    return nullptr;
  }
  const std::string user = User(store_);
  if (const std::string problem = UserProblem(user); !problem.empty()) {
    error = problem;
    return nullptr;
  }
  const Password password = FindPassword(user);
  if (!password.error.empty() || !password.missing.empty()) {
    error = "metrics: " + (password.error.empty() ? password.missing : password.error);
    // missing is set only when the password is absent rather than unreadable, so only that case
    // makes callers wait.
    if (missing && password.error.empty()) *missing = error;
    return nullptr;
  }
  try {
    // An empty password.value makes the endpoint serve without authentication.
    return std::make_unique<MetricsEndpoint>(bind, collector_, user, password.value);
  } catch (const std::exception& e) {
    error = "Unable to serve metrics at " + bind + ": " + e.what() + ".";
    return nullptr;
  }
}

// The credential and the file are read before the keyring is asked, so a
// file others can read is refused also where the keyring has the password.
MetricsServer::Password MetricsServer::FindPassword(const std::string& user) const {
  const Secret given = ReadGivenSecret("metrics-password", passwordFile_, nullptr);
  // An unreadable or refused file stops here, even when the keyring holds the password.
  if (!given.error.empty()) return {{}, given.error, {}};
  PasswordAnswer answer;
  if (keyring_) answer = keyring_(MetricsAccount(user));
  // A password from the keyring wins over the file's.
  if (answer.password && !answer.password->empty()) return {*answer.password, {}, {}};
  if (!given.value.empty()) return {given.value, {}, {}};
  // A password is wanted when the profile names a user, a file was given or the keyring is locked.
  // Otherwise the empty result lets the endpoint serve without authentication.
  const bool wanted = !store_.GetString(kMetricsSection, kMetricsUserKey).empty() ||
                      !passwordFile_.empty() || answer.locked;
  if (!wanted) return {};
  const std::string why = answer.problem.empty() ? "no password is given." : answer.problem;
  return {{}, {}, "not served until the password of " + user + " can be had: " + why};
}

std::string MetricsServer::Url() const {
  // Empty while nothing is served; the port is the one the endpoint actually bound.
  if (!endpoint_) return {};
  return "http://" + HostOf(endpoint_->Bind()) + ":" + std::to_string(Port()) + "/metrics";
}

}  // namespace kestrelon
