#include "desktop/Keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QLibrary>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

namespace kestrelon {
namespace {

const QString kService = QStringLiteral("Kestrelon");

constexpr const char* kKeyringHint =
    " Kestrelon keeps mail passwords only in the desktop keyring (a Secret Service such as "
    "GNOME Keyring or KeePassXC, or KDE Wallet), never in a file.";

// Calls done exactly once: with the answer it is given, or, when the work is
// dropped before it ends (the keyring went away), with `dropped`.
template <class Answer>
class Once {
 public:
  Once(std::function<void(Answer)> done, Answer dropped)
      : done_(std::move(done)), dropped_(std::move(dropped)) {}
  ~Once() {
    if (done_) done_(std::move(dropped_));
  }
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  void operator()(Answer answer) {
    if (auto done = std::exchange(done_, nullptr)) done(std::move(answer));
  }

 private:
  std::function<void(Answer)> done_;
  Answer dropped_;
};

// Whether a keyring QtKeychain could use runs on, or starts with, the session bus.
bool KeyringOnSessionBus() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QDBusConnectionInterface* names = bus.interface();
  const QStringList activatable = names->activatableServiceNames();
  for (const QString& name :
       {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
        QStringLiteral("org.kde.kwalletd5")}) {
    if (names->isServiceRegistered(name) || activatable.contains(name)) return true;
  }
  return false;
}

// What to tell the user when a job failed: noKeyring when no keyring answers
// at all, else why the keyring failed and what came of it.
std::string ProblemOf(const QKeychain::Job& job, const std::string& noKeyring,
                      const std::string& failed) {
  const std::string detail = job.errorString().toStdString();
  switch (job.error()) {
    case QKeychain::NoBackendAvailable:
      return noKeyring + kKeyringHint + " (" + detail + ")";
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
      return "The keyring refused access, so " + failed + " (" + detail + ")";
    default:
      if (!KeyringOnSessionBus()) return noKeyring + kKeyringHint + " (" + detail + ")";
      return "The keyring failed, so " + failed + " (" + detail + ")";
  }
}

// Whether the Secret Service holds account's entry in a locked collection,
// asking nothing to be unlocked: a locked keyring reads as no entry to
// QtKeychain. The attributes are those QtKeychain stores the entry with.
bool EntryLocked(const std::string& account) {
  using Attributes = QMap<QString, QString>;
  static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
  (void)registered;
  QDBusMessage search = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
  search << QVariant::fromValue(Attributes{{QStringLiteral("server"), kService},
                                           {QStringLiteral("user"), QString::fromStdString(account)}});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(search, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return false;
  return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}

// A job for account that never falls back to a clear-text file.
template <class JobType>
JobType* NewJob(QObject* keyring, const std::string& account) {
  auto* job = new JobType(kService, keyring);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(account));
  return job;
}

// Drops the session libsecret keeps with the Secret Service (QtKeychain's
// backend loaded libsecret already); the next call opens a new one.
void DropSecretServiceSession() {
  using Disconnect = void (*)();
  static const auto disconnect = reinterpret_cast<Disconnect>(
      QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
  if (disconnect) disconnect();
}

// Runs the job makeJob makes; finished runs on the keyring's thread, unless
// the job is dropped with its keyring. libsecret keeps its session with the
// Secret Service it met first, so after the keyring restarted (KeePassXC
// closed and opened again) every call fails: a job that failed while a
// keyring answers runs once more on a fresh session.
template <class MakeJob, class Finished>
void Run(MakeJob makeJob, Finished finished, bool mayRetry = true) {
  QKeychain::Job* job = makeJob();
  QObject::connect(job, &QKeychain::Job::finished, job, [=](QKeychain::Job* ended) {
    if (mayRetry && ended->error() == QKeychain::OtherError && KeyringOnSessionBus()) {
      DropSecretServiceSession();
      Run(makeJob, finished, false);
    } else {
      finished(*ended);
    }
  });
  job->start();
}

// Runs work on the keyring's thread, soon; dropped with the keyring.
template <class Work>
void OnKeyringThread(QObject* keyring, Work work) {
  QMetaObject::invokeMethod(keyring, std::move(work), Qt::QueuedConnection);
}

// Starts the work with a done callback and waits, taking no user input,
// until done brings the answer to this thread.
template <class Answer, class Begin>
Answer Wait(Begin begin) {
  QEventLoop loop;
  auto answer = std::make_shared<std::optional<Answer>>();
  begin([&loop, answer](Answer given) {
    QMetaObject::invokeMethod(
        &loop,
        [&loop, answer, given = std::move(given)]() mutable {
          *answer = std::move(given);
          loop.quit();
        },
        Qt::QueuedConnection);
  });
  // The application may end every loop while the keyring works.
  while (!answer->has_value()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return std::move(**answer);
}

const std::string kKeyringGone = "The keyring closed before it answered.";

}  // namespace

Keyring::Keyring(QObject* parent) : QObject(parent) {}

void Keyring::Find(const std::string& account, std::function<void(PasswordAnswer)> done) {
  auto once = std::make_shared<Once<PasswordAnswer>>(std::move(done),
                                                     PasswordAnswer{std::nullopt, kKeyringGone});
  OnKeyringThread(this, [this, account, once] {
    const auto makeJob = [this, account] {
      return NewJob<QKeychain::ReadPasswordJob>(this, account);
    };
    Run(makeJob, [account, once](QKeychain::Job& job) {
      if (job.error() == QKeychain::NoError) {
        const auto& read = static_cast<QKeychain::ReadPasswordJob&>(job);
        (*once)({read.textData().toStdString(), {}});
      } else if (EntryLocked(account)) {
        (*once)({std::nullopt,
                 "The keyring is locked, so the password for " + account + " was not read.", true});
      } else if (job.error() == QKeychain::EntryNotFound) {
        (*once)({std::nullopt, "No password is stored in the keyring for " + account + "."});
      } else {
        (*once)(
            {std::nullopt, ProblemOf(job, "No keyring is reachable, so the password was not read!",
                                     "the password was not read!")});
      }
    });
  });
}

void Keyring::Store(const std::string& account, const std::string& password, Done done) {
  auto once = std::make_shared<Once<std::string>>(std::move(done), kKeyringGone);
  OnKeyringThread(this, [this, account, password, once] {
    const auto makeJob = [this, account, password] {
      auto* job = NewJob<QKeychain::WritePasswordJob>(this, account);
      job->setTextData(QString::fromStdString(password));
      return job;
    };
    Run(makeJob, [once](QKeychain::Job& job) {
      (*once)(job.error() == QKeychain::NoError
                  ? std::string()
                  : ProblemOf(job, "No keyring is reachable, so the password was not stored!",
                              "the password was not stored!"));
    });
  });
}

void Keyring::Forget(const std::string& account, Done done) {
  auto once = std::make_shared<Once<std::string>>(std::move(done), kKeyringGone);
  OnKeyringThread(this, [this, account, once] {
    const auto makeJob = [this, account] {
      return NewJob<QKeychain::DeletePasswordJob>(this, account);
    };
    Run(makeJob, [once](QKeychain::Job& job) {
      // Nothing stored is as good as forgotten.
      const bool gone =
          job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
      (*once)(gone ? std::string()
                   : ProblemOf(job, "No keyring is reachable, so the password was not removed!",
                               "the password was not removed!"));
    });
  });
}

PasswordAnswer Keyring::FindNow(const std::string& account) {
  return Wait<PasswordAnswer>([&](auto done) { Find(account, std::move(done)); });
}

std::string Keyring::StoreNow(const std::string& account, const std::string& password) {
  return Wait<std::string>([&](auto done) { Store(account, password, std::move(done)); });
}

std::string Keyring::ForgetNow(const std::string& account) {
  return Wait<std::string>([&](auto done) { Forget(account, std::move(done)); });
}

Keyring& Keyring::Shared() {
  static QPointer<Keyring> shared;
  if (!shared) shared = new Keyring(QCoreApplication::instance());
  return *shared;
}

}  // namespace kestrelon
