#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kestrelon {

// NetworkManager's word from its State and Connectivity: false while it is
// not connected (asleep, disconnected, connecting) or finds no network at
// all, true while connected, nothing while it knows nothing.
std::optional<bool> NetworkOnline(std::optional<uint> state, std::optional<uint> connectivity);

// The system's word on sleep and on the network: logind's PrepareForSleep,
// with a delay lock so that the checks stop before the machine sleeps, and
// NetworkManager's state, on the bus given (the system bus; tests give their
// own). Where a service is missing it says nothing of it. QtCore and QtDBus
// only; the thread that made it.
class SystemWatch : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void(bool sleeping)> sleep;  // true before the sleep, false after
    std::function<void(std::optional<bool> online)> network;
  };
  SystemWatch(QDBusConnection bus, Hooks hooks, QObject* parent = nullptr);
  ~SystemWatch() override;

 private slots:
  void OnPrepareForSleep(bool sleeping);
  void OnNetworkProperties(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

 private:
  void TakeSleepDelay();
  void ReleaseSleepDelay();
  void ReadNetwork();
  void TakeNetwork(const QVariantMap& properties);
  void Publish();

  QDBusConnection bus_;
  Hooks hooks_;
  QDBusServiceWatcher networkOwner_;
  std::optional<uint> state_;
  std::optional<uint> connectivity_;
  std::optional<std::optional<bool>> published_;
  int delayLock_ = -1;
};

}  // namespace kestrelon
