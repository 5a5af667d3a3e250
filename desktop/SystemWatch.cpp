/*
 * Watches the given bus for logind's sleep signal and NetworkManager's state, and reports both
 * through the hooks. The constructor subscribes to PrepareForSleep and to NetworkManager's
 * PropertiesChanged. It then asks logind for a delay inhibitor and reads all NetworkManager
 * properties asynchronously, and OnReply handles the answers later. State and Connectivity are
 * cached, merged by NetworkOnline, and Publish calls the network hook only when the merged answer
 * changes. The delay lock is held while awake, released once sleep begins, and requested again
 * after resume.
 */
#include "desktop/SystemWatch.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

namespace kestrelon {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's NMState and NMConnectivityState.
constexpr uint kStateUnknown = 0;
// In NetworkOnline every State at or above this one counts as connected.
constexpr uint kStateConnectedLocal = 50;
constexpr uint kConnectivityNone = 1;

// The watcher is a child of owner, and owner is the connection's context, so a reply arriving
// after owner is gone runs nothing. An error reply is dropped, leaving cached values as they were.
template <class Reply, class F>
void OnReply(QObject* owner, const QDBusPendingCall& call, F&& f) {
  auto* watcher = new QDBusPendingCallWatcher(call, owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                   [f = std::forward<F>(f)](QDBusPendingCallWatcher* done) {
                     const Reply reply = *done;
                     if (!reply.isError()) f(reply.value());
                     done->deleteLater();
                   });
}

}  // namespace

std::optional<bool> NetworkOnline(std::optional<uint> state, std::optional<uint> connectivity) {
  // Connectivity NONE wins over any state, so state 70 with connectivity 1 gives false; an absent
  // connectivity never matches. Otherwise a missing or unknown state gives nothing, and a known
  // one is compared to 50, so 40 gives false and 50 gives true.
  if (connectivity == kConnectivityNone) return false;
  if (!state || *state == kStateUnknown) return std::nullopt;
  return *state >= kStateConnectedLocal;
}

SystemWatch::SystemWatch(QDBusConnection bus, Hooks hooks, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), hooks_(std::move(hooks)),
      networkOwner_(kNetwork, bus_,
                    QDBusServiceWatcher::WatchForRegistration |
                        QDBusServiceWatcher::WatchForUnregistration) {
  // Without a connection nothing is subscribed or requested, so neither hook is ever called.
  if (!bus_.isConnected()) return;
  bus_.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
               SLOT(OnPrepareForSleep(bool)));
  bus_.connect(kNetwork, kNetworkPath, kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(OnNetworkProperties(QString, QVariantMap, QStringList)));
  connect(&networkOwner_, &QDBusServiceWatcher::serviceRegistered, this, [this] { ReadNetwork(); });
  // When NetworkManager leaves the bus both values are forgotten, so Publish reports nothing
  // (nullopt) if that differs from the last report. A newly registered instance is read in full.
  connect(&networkOwner_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    state_.reset();
    connectivity_.reset();
    Publish();
  });
  TakeSleepDelay();
  ReadNetwork();
}

SystemWatch::~SystemWatch() { ReleaseSleepDelay(); }

void SystemWatch::OnPrepareForSleep(bool sleeping) {
  if (hooks_.sleep) hooks_.sleep(sleeping);
  // The hook runs first, so the checks stop while the lock still holds the sleep back. Only then
  // is the lock released and logind may proceed; after resume a new lock is requested for the next
  // sleep.
  if (sleeping)
    ReleaseSleepDelay();
  else
    TakeSleepDelay();
}

// logind waits for this lock (up to its own bound) before the machine sleeps.
void SystemWatch::TakeSleepDelay() {
  QDBusMessage inhibit = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager,
                                                        QStringLiteral("Inhibit"));
  inhibit << QStringLiteral("sleep") << QStringLiteral("Kestrelon")
          << QStringLiteral("Stops the checks before the machine sleeps")
          << QStringLiteral("delay");
  OnReply<QDBusPendingReply<QDBusUnixFileDescriptor>>(
      this, bus_.asyncCall(inhibit), [this](const QDBusUnixFileDescriptor& lock) {
        // Any lock still held is closed first, so at most one descriptor is kept. The descriptor
        // is duplicated because the reply object keeps its own.
        ReleaseSleepDelay();
        if (lock.isValid()) delayLock_ = ::dup(lock.fileDescriptor());
      });
}

void SystemWatch::ReleaseSleepDelay() {
  // -1 marks no lock held; closing the descriptor ends the inhibitor.
  if (delayLock_ >= 0) ::close(delayLock_);
  delayLock_ = -1;
}

void SystemWatch::ReadNetwork() {
  QDBusMessage getAll =
      QDBusMessage::createMethodCall(kNetwork, kNetworkPath, kProperties, QStringLiteral("GetAll"));
  getAll << kNetwork;
  OnReply<QDBusPendingReply<QVariantMap>>(this, bus_.asyncCall(getAll),
                                          [this](const QVariantMap& all) { TakeNetwork(all); });
}

void SystemWatch::OnNetworkProperties(const QString& interface, const QVariantMap& changed,
                                      const QStringList&) {
  // Only NetworkManager's own interface carries State and Connectivity; changes on other
  // interfaces at that path are ignored.
  if (interface == kNetwork) TakeNetwork(changed);
}

void SystemWatch::TakeNetwork(const QVariantMap& properties) {
  // A property absent from the map keeps its cached value, since PropertiesChanged carries only
  // what changed.
  const auto take = [&](const char* name, std::optional<uint>& into) {
    const auto it = properties.find(QLatin1String(name));
    if (it != properties.end()) into = it->toUInt();
  };
  take("State", state_);
  take("Connectivity", connectivity_);
  Publish();
}

void SystemWatch::Publish() {
  const std::optional<bool> online = NetworkOnline(state_, connectivity_);
  // published_ is doubly optional, so the first answer, even nullopt, differs from the empty outer
  // value and is reported once.
  if (published_ == online) return;
  published_ = online;
  if (hooks_.network) hooks_.network(online);
}

}  // namespace kestrelon
