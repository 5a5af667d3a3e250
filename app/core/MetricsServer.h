#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/core/Metrics.h"
#include "app/core/MetricsEndpoint.h"
#include "model/Profile.h"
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
class MetricsServer {
 public:
  // Without a keyring only the credential and the file are asked.
  MetricsServer(Profile& store, std::shared_ptr<MetricsCollector> collector,
                PasswordLookup keyring = nullptr);
  // Waits for every endpoint to stop: they serve the collector's hosts.
  ~MetricsServer();

  // Listens where the options, else the store, ask; true also when they ask
  // for no endpoint. false with the reason in error.
  bool Start(const MetricsOptions& options, std::string& error);
  // Listens at `listen` instead, or nowhere when it is empty, and keeps it
  // as the key "Listen". When that cannot be, the endpoint and the key stay
  // as they were: false with the reason in error.
  bool Move(const std::string& listen, std::string& error);

  // Where it was asked to listen, as given; empty: nowhere.
  const std::string& Listen() const { return listen_; }
  // The port served, 0 when none.
  int Port() const { return endpoint_ ? endpoint_->Port() : 0; }
  // "http://127.0.0.1:9917/metrics"; empty when none is served.
  std::string Url() const;

 private:
  std::unique_ptr<MetricsEndpoint> Open(const std::string& bind, std::string& error) const;
  Secret Password(const std::string& user) const;
  std::unique_ptr<MetricsEndpoint> Reopen(const std::string& bind, std::string& error);
  void Retire(std::unique_ptr<MetricsEndpoint> old);

  Profile& store_;
  std::shared_ptr<MetricsCollector> collector_;
  PasswordLookup keyring_;
  std::string passwordFile_;
  std::string listen_;
  std::unique_ptr<MetricsEndpoint> endpoint_;
  std::thread retiring_;  // stops the endpoint that was moved away from
};

}  // namespace kestrelon
