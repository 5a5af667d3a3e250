#include "desktop/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace kestrelon {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

constexpr uchar kNormalUrgency = 1;
constexpr uchar kCriticalUrgency = 2;

}  // namespace

DesktopNotifier::DesktopNotifier(Actions actions, Fallback fallback, ActionHandler onAction,
                                 QObject* parent)
    : QObject(parent),
      actions_(actions),
      fallback_(std::move(fallback)),
      onAction_(std::move(onAction)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnClosed(uint, uint)));
}

void DesktopNotifier::Show(const NotificationRequest& request) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("Notify"));
  QStringList actions;
  if (actions_ == Actions::DetailsAndPause)
    actions << QString::fromLatin1(kDetailsAction) << QStringLiteral("Details");
  actions << QString::fromLatin1(kPauseAction) << QStringLiteral("Pause 1 hour");
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue(request.critical ? kCriticalUrgency : kNormalUrgency));
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kestrelon"));
  call << QStringLiteral("Kestrelon") << uint(0) << QStringLiteral("kestrelon")
       << QString::fromStdString(request.summary) << QString::fromStdString(request.body)
       << actions << hints << -1;
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, request](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            if (reply.isError())
              fallback_(request);
            else
              shown_[reply.value()] = request;
          });
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
  const auto it = shown_.find(id);
  if (it == shown_.end()) return;  // another program's notification
  QMetaObject::invokeMethod(
      this, [this, request = it->second, action] { onAction_(request, action); },
      Qt::QueuedConnection);
}

void DesktopNotifier::OnClosed(uint id, uint) { shown_.erase(id); }

}  // namespace kestrelon
