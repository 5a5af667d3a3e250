#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "engine/SmtpPasswords.h"

namespace kestrelon {

// The desktop keyring through QtKeychain: the Secret Service (GNOME Keyring,
// KeePassXC, ...) or KWallet on Plasma. One entry per mail account, keyed by
// its "smtp://USER@SERVER:PORT" text, under the service "Kestrelon". Where no
// keyring answers, every call fails and says so: a password never goes to a
// clear-text file instead.
//
// Any thread may call; the keyring works and answers on its own thread,
// which runs an event loop. Each done runs exactly once, also when the
// keyring goes away first (then with a problem).
class Keyring final : public QObject, public SmtpPasswords {
  Q_OBJECT

 public:
  // Empty when it went well, else what to tell the user.
  using Done = std::function<void(std::string problem)>;

  explicit Keyring(QObject* parent = nullptr);

  void Find(const std::string& account, std::function<void(PasswordAnswer)> done) override;
  void Store(const std::string& account, const std::string& password, Done done);
  void Forget(const std::string& account, Done done);

  // The same, waiting for the answer in a local event loop that takes no
  // user input: for the command line and a dialog's OK.
  PasswordAnswer FindNow(const std::string& account);
  std::string StoreNow(const std::string& account, const std::string& password);
  std::string ForgetNow(const std::string& account);

  // The keyring of the user-interface thread, made at first use and gone
  // with the application object.
  static Keyring& Shared();
};

}  // namespace kestrelon
