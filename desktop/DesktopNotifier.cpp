/*
 * Shows at most one desktop notification per host (a position and name pair) through asynchronous
 * Notify calls on the session bus. Each host's Slot holds the service's id and whether a Notify
 * still awaits its reply; Show and Withdraw that arrive meanwhile collapse into that slot's single
 * pending request, which OnReply carries out once the id is known. Ids the service returns go into
 * shown_, so the service's action and close signals can be traced back to a request. When a Notify
 * fails, the request goes to the fallback instead.
 */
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
// The name the package installs the menu entry and the icon under.
const QString kAppId = QStringLiteral(KESTRELON_APP_ID);

// The desktop's notification service reads the urgency hint only as a D-Bus byte.
constexpr uchar kNormalUrgency = 1;
constexpr uchar kCriticalUrgency = 2;

}  // namespace

DesktopNotifier::DesktopNotifier(Actions actions, Fallback fallback, ActionHandler onAction,
                                 QObject* parent)
    : QObject(parent),
      actions_(actions),
      fallback_(std::move(fallback)),
      onAction_(std::move(onAction)) {
  // These signals reach every program's notifications on the bus, which is why OnActionInvoked and
  // OnClosed look the id up first.
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnClosed(uint, uint)));
}

void DesktopNotifier::Show(const NotificationRequest& request) {
  const HostKey key{request.position, request.hostName};
  // A host seen for the first time gets a fresh slot with id 0, so its first Send asks for a new
  // notification.
  Slot& slot = slots_[key];
  // Until the reply brings the id, another Notify would make a second notification, so only the
  // latest request is kept, overwriting an earlier pending show or withdraw.
  if (slot.sending)
    slot.next = Pending{false, request};
  else
    Send(key, request);
}

void DesktopNotifier::Withdraw(int position, const std::string& hostName) {
  const auto it = slots_.find({position, hostName});
  // A host never shown has nothing to close.
  if (it == slots_.end()) return;
  // A withdraw during a send waits for the reply, since only then is there an id to close.
  if (it->second.sending)
    it->second.next = Pending{true, {}};
  else
    Close(it->second);
}

// Critical until the user closes it or it is replaced; the recovery notice
// is normal and expires as the desktop lets notices expire.
void DesktopNotifier::Send(const HostKey& key, const NotificationRequest& request) {
  Slot& slot = slots_[key];
  slot.sending = true;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("Notify"));
  // The list alternates identifier and label; with PauseOnly it holds just "pause-1h" and "Pause 1
  // hour".
  QStringList actions;
  if (actions_ == Actions::DetailsAndPause)
    actions << QString::fromLatin1(kDetailsAction) << tr("Details");
  actions << QString::fromLatin1(kPauseAction) << tr("Pause 1 hour");
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue(request.critical ? kCriticalUrgency : kNormalUrgency));
  hints.insert(QStringLiteral("desktop-entry"), kAppId);
  // slot.id is the id to replace: 0 asks for a new notification, any other value updates that one
  // in place; the final -1 leaves expiry to the service.
  call << QStringLiteral("Kestrelon") << slot.id << kAppId
       << QString::fromStdString(request.summary) << QString::fromStdString(request.body)
       << actions << hints << -1;
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, key, request](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            OnReply(key, request,
                    reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
          });
}

void DesktopNotifier::OnReply(const HostKey& key, const NotificationRequest& request,
                              std::optional<uint> id) {
  Slot& slot = slots_[key];
  slot.sending = false;
  // A failed call leaves id 0, so the host's next Show starts a new notification.
  slot.id = id.value_or(0);
  if (id)
    shown_[*id] = request;
  else
    fallback_(request);
  // The pending request is cleared before being acted on, so the Send below starts with an empty
  // next. Example: Show A, then Show B, then Withdraw while A is sending; A's reply closes A and B
  // is never sent.
  if (std::optional<Pending> next = std::exchange(slot.next, std::nullopt)) {
    if (next->withdraw)
      Close(slot);
    else
      Send(key, next->request);
  }
}

void DesktopNotifier::Close(Slot& slot) {
  // Id 0 means nothing is on the desktop, for example after a failed Notify.
  if (slot.id == 0) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("CloseNotification"));
  // The id is zeroed before the call is sent, so a later Show creates a new notification; the
  // reply is not watched.
  call << std::exchange(slot.id, 0u);
  QDBusConnection::sessionBus().asyncCall(call);
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
  const auto it = shown_.find(id);
  if (it == shown_.end()) return;  // another program's notification
  // The request is copied into the closure, so the handler still has it if OnClosed erases the
  // entry first.
  QMetaObject::invokeMethod(
      this, [this, request = it->second, action] { onAction_(request, action); },
      Qt::QueuedConnection);
}

// Closed by the user or the desktop: the host's next notification is a new one.
void DesktopNotifier::OnClosed(uint id, uint) {
  shown_.erase(id);
  // Any host whose slot holds the closed id forgets it.
  for (auto& [key, slot] : slots_)
    if (slot.id == id) slot.id = 0;
}

}  // namespace kestrelon
