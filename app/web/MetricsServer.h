#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/web/Metrics.h"
#include "app/web/MetricsEndpoint.h"
#include "model/Profile.h"
#include "model/Result.h"
#include "engine/SmtpPasswords.h"
#include "platform/SecretFile.h"

namespace kestrelon {

// What the command line gives; the store's section "Metrics" fills in the rest.
struct MetricsOptions {
  std::string listen;        // empty: key "Listen"; both empty: no endpoint
  std::string passwordFile;  // empty: key "Password File"
};

// The keyring entry of the endpoint's password for a user: "metrics://USER".
std::string MetricsAccount(std::string_view user);

// Asks the keyring for an account's password and waits for the answer.
using PasswordLookup = std::function<PasswordAnswer(const std::string& account)>;

// A running program's metrics endpoint: where the command line or the store
// asks for one, and moved or stopped while the program runs. Scrapers sign in
// with HTTP basic authentication (user: key "User", else kestrelon) when there
// is a password, from the same sources as the mail passwords: the keyring
// entry "metrics://USER", else the systemd credential "metrics-password",
// else the password file, which must be private.
//
// A password is wanted when the key "User" is set, a password file is given,
// the credential is there, or the keyring holds the entry but is locked.
// Then the endpoint never serves without it: it stays closed, says why, and
// asks again (after firstRetry, then ever less often) until it opens.
class MetricsServer {
 public:
  // Without a keyring only the credential and the file are asked.
  MetricsServer(Profile& store, std::shared_ptr<MetricsCollector> collector,
                PasswordLookup keyring = nullptr);
  // Stops the endpoint: it serves the collector's hosts.
  ~MetricsServer();

  // What Start would refuse, asking no keyring and serving nothing: an
  // address that is none or cannot be listened at, a password file refused.
  static Result<void> Check(Profile& store, const MetricsOptions& options);
  // Listens where the options, else the store, ask; done also when they ask
  // for no endpoint, and while it waits for its password (Waiting()).
  Result<void> Start(const MetricsOptions& options);
  // Listens at `listen` instead, or nowhere when it is empty, and keeps it
  // as the key "Listen". When that cannot be (also for want of the
  // password), the endpoint and the key stay as they were, and it says why.
  Result<void> Move(const std::string& listen);

  // Where it was asked to listen, as given; empty: nowhere.
  const std::string& Listen() const { return listen_; }
  // The port served, 0 when none.
  int Port() const { return endpoint_ ? endpoint_->Port() : 0; }
  // "http://127.0.0.1:9917/metrics"; empty when none is served.
  std::string Url() const;
  // Why the endpoint asked for is closed: its password cannot be had yet.
  // Empty when it is served or none is asked for.
  const std::string& Waiting() const { return waiting_; }

  // Told what became of a waiting endpoint: where it serves now, or why it
  // still cannot when the reason changed.
  std::function<void(const std::string& note)> onNote;
  // The first wait before the password is asked again; it doubles up to
  // ten minutes.
  std::chrono::milliseconds firstRetry{std::chrono::seconds(10)};

 private:
  struct Password {
    std::string value;  // empty: none asked of scrapers
    std::string error;  // refused: a password file others can read
    std::string missing;  // wanted but not to be had, and why
  };
  std::unique_ptr<MetricsEndpoint> Open(const std::string& bind, std::string& error,
                                        std::string* missing = nullptr) const;
  Password FindPassword(const std::string& user) const;
  std::unique_ptr<MetricsEndpoint> Reopen(const std::string& bind, std::string& error);
  void WaitForPassword(const std::string& bind, std::string why);
  void Retry();

  Profile& store_;
  std::shared_ptr<MetricsCollector> collector_;
  PasswordLookup keyring_;
  std::string passwordFile_;
  std::string listen_;
  std::unique_ptr<MetricsEndpoint> endpoint_;
  std::string waiting_;
  std::string waitingBind_;
  std::chrono::milliseconds nextRetry_{};
  QTimer retry_;
};

}  // namespace kestrelon
