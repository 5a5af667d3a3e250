/*
 * Edits PushSettings for the four services in kServices, whose order is also the service combo's
 * order. ShowService enables the room only for Matrix, and the method, headers, preset and body
 * only for Webhook. Read copies the controls into settings and, when required, demands a URL and a
 * Matrix room. Save also stores a typed secret in the keyring before the caller's settings change.
 * Test reads as Save does, takes the secret from the field or the keyring and sends through
 * SendTest on a worker thread. It may pin the server's certificate fingerprint, which Read keeps
 * only while the URL is the one it was pinned for.
 */
#include "ui/dialogs/PushPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <thread>

#include "desktop/Keyring.h"
#include "desktop/MessageBoxes.h"
#include "engine/PushSender.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {
namespace {

// text is shown in the combo, key is what settings.service stores, and urlHint becomes the URL
// field's placeholder.
struct Service {
  const char* text;
  const char* key;
  const char* urlHint;
};
constexpr Service kServices[] = {
    {"ntfy", "ntfy", "https://ntfy.example.com/TOPIC"},
    {"Gotify", "gotify", "https://gotify.example.com"},
    {"Matrix", "matrix", "https://matrix.example.com"},
    {"Webhook", "webhook", "https://hooks.example.com/..."},
};

// An unknown or empty key falls back to index 0, so such a record loads as ntfy.
int ServiceIndex(const std::string& key) {
  for (int i = 0; i < 4; ++i)
    if (key == kServices[i].key) return i;
  return 0;
}

// Sends the test push on a thread of its own; the window paints meanwhile
// but takes no input, so nothing changes under the test.
HttpReply SendTest(QWidget* window, const PushSettings& push, std::optional<std::string> secret) {
  const PushContent content{"Kestrelon - Test",
                            "This is a test message sent by Kestrelon from the push settings.",
                            AlertEvent{"test", "N/A", "N/A", "", "Test", "test", "", "", ""}};
  HttpReply reply;
  // The loop below handles events, so the window may be deleted meanwhile; the guard then turns
  // null.
  QPointer<QWidget> guard = window;
  window->setEnabled(false);
  QEventLoop loop;
  // If the worker has already finished, exec is skipped. If it finishes later, the quit is queued
  // to this thread and ends the loop once the loop runs.
  std::atomic<bool> done = false;
  // The lambda captures locals by reference; the join below keeps them alive until the thread
  // ends.
  std::thread worker([&] {
    // The coroutine gets its own io_context on the worker, and run returns once SendPush has
    // completed.
    asio::io_context io;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      reply = co_await SendPush(push, content, secret);
    }, asio::detached);
    io.run();
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (guard) guard->setEnabled(true);
  return reply;
}

}  // namespace

// Each control's id is first plus its Control value: from 1660, the URL gets 1661, Test 1669 and
// the schedule 1670.
PushPanel::PushPanel(int first, QWidget* parent)
    : QWidget(parent),
      service_(Named(new QComboBox, first + kService)),
      url_(Named(new QLineEdit, first + kUrl)),
      room_(Named(new QLineEdit, first + kRoom)),
      method_(Named(new QComboBox, first + kMethod)),
      headers_(Named(new QPlainTextEdit, first + kHeaders)),
      preset_(Named(new QComboBox, first + kPreset)),
      body_(Named(new QPlainTextEdit, first + kBody)),
      secret_(Named(new QLineEdit, first + kSecret)),
      recovery_(Named(new QCheckBox(tr("Send a push when the host is bac&k")),
                      first + kRecovery)),
      test_(Named(new QPushButton(tr("&Test")), first + kTest)),
      schedule_(new AlertScheduleGroup(first + 10, {})) {
  for (const Service& s : kServices) service_->addItem(QString::fromLatin1(s.text));
  method_->addItems({QStringLiteral("POST"), QStringLiteral("PUT")});
  // Row 0 is the prompt, so preset i sits at combo index i + 1.
  preset_->addItem(tr("Body for..."));
  for (const WebhookPreset& p : WebhookPresets()) preset_->addItem(QString::fromLatin1(p.name));
  secret_->setEchoMode(QLineEdit::Password);
  secret_->setPlaceholderText(tr("Left empty: the one in the keyring"));
  headers_->setPlaceholderText(tr("Name: value, one a line; {secret}: the token"));
  body_->setPlaceholderText(QStringLiteral("{host} {port} {protocol} {description} {status} "
                                           "{event} {since} {time} {rtt}"));
  auto* grid = new QGridLayout(this);
  AddCaptionedRow(grid, 0, tr("Ser&vice:"), service_);
  AddCaptionedRow(grid, 1, tr("UR&L:"), url_);
  AddCaptionedRow(grid, 2, tr("R&oom ID:"), room_);
  AddCaptionedRow(grid, 3, tr("&Method:"), method_);
  AddCaptionedRow(grid, 4, tr("&Headers:"), headers_);
  AddCaptionedRow(grid, 5, tr("&Preset:"), preset_);
  AddCaptionedRow(grid, 6, tr("&Body:"), body_);
  AddCaptionedRow(grid, 7, tr("Token or pass&word:"), secret_);
  grid->addWidget(recovery_, 8, 1);
  grid->addWidget(schedule_, 9, 0, 1, 2);
  grid->addWidget(test_, 10, 1, Qt::AlignRight);

  connect(service_, &QComboBox::currentIndexChanged, this, [this] {
    ShowService();
    emit Edited();
  });
  // activated fires only on the user's choice. Index 2 writes WebhookPresets()[1].body, and the
  // body's textChanged reports the edit; resetting to 0 lets the same preset be picked again.
  connect(preset_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) body_->setPlainText(QString::fromUtf8(WebhookPresets()[index - 1].body));
    preset_->setCurrentIndex(0);
  });
  for (QLineEdit* field : {url_, room_, secret_})
    connect(field, &QLineEdit::textChanged, this, &PushPanel::Edited);
  for (QPlainTextEdit* field : {headers_, body_})
    connect(field, &QPlainTextEdit::textChanged, this, &PushPanel::Edited);
  connect(method_, &QComboBox::currentIndexChanged, this, &PushPanel::Edited);
  connect(recovery_, &QCheckBox::toggled, this, &PushPanel::Edited);
  connect(schedule_, &AlertScheduleGroup::Edited, this, &PushPanel::Edited);
  connect(test_, &QPushButton::clicked, this, &PushPanel::Test);
  ShowService();
}

void PushPanel::Load(const PushSettings& settings) {
  service_->setCurrentIndex(ServiceIndex(settings.service));
  url_->setText(QString::fromStdString(settings.url));
  room_->setText(QString::fromStdString(settings.room));
  method_->setCurrentIndex(settings.method == "PUT" ? 1 : 0);
  headers_->setPlainText(QString::fromStdString(settings.headers));
  // The field holds only a newly typed secret; the stored one stays in the keyring.
  secret_->clear();
  // The loaded pin counts as made for the loaded URL.
  fingerprint_ = settings.serverFingerprint;
  pinnedFor_ = settings.url;
  LoadContent(settings);
  // Called again because setCurrentIndex emits nothing when the index does not change.
  ShowService();
}

void PushPanel::LoadContent(const PushSettings& settings) {
  body_->setPlainText(QString::fromStdString(settings.body));
  recovery_->setChecked(settings.notifyRecovery != 0);
  schedule_->Set(settings.pushSchedule);
}

// Writes settings field by field, so a false return can leave it partly filled; Save therefore
// passes a copy.
bool PushPanel::Read(PushSettings* settings, bool required) {
  settings->service = kServices[service_->currentIndex()].key;
  const QString url = CleanField(url_, Cleanup::TrimSpaces);
  if (required && !RequireText(url_, tr("Unrecognized URL data."))) return false;
  settings->url = url.toStdString();
  settings->room = CleanField(room_, Cleanup::TrimSpaces).toStdString();
  if (required && settings->service == "matrix" &&
      !RequireText(room_, tr("Unrecognized room data.")))
    return false;
  settings->method = method_->currentText().toStdString();
  settings->headers = headers_->toPlainText().toStdString();
  settings->body = body_->toPlainText().toStdString();
  settings->notifyRecovery = recovery_->isChecked() ? 1 : 0;
  // A pin holds only for the server it was made for.
  settings->serverFingerprint = settings->url == pinnedFor_ ? fingerprint_ : std::string();
  return schedule_->Read(&settings->pushSchedule);
}

bool PushPanel::Save(PushSettings* settings, bool required) {
  // Starting from the caller's settings keeps any member Read does not set, and the caller's own
  // copy changes only at the end.
  PushSettings read = *settings;
  if (!Read(&read, required)) return false;
  if (!secret_->text().isEmpty()) {
    // The account comes from the settings just read, so a changed URL or service stores the secret
    // under the new target.
    const std::string problem =
        Keyring::Shared().StoreNow(PushAccount(read), secret_->text().toStdString());
    if (!problem.empty()) {
      MessageBoxes::Error(QString::fromStdString(problem), window());
      secret_->setFocus(Qt::OtherFocusReason);
      return false;
    }
    // Cleared after storing so that a second Save does not store it again.
    secret_->clear();
  }
  *settings = read;
  return true;
}

void PushPanel::ShowService() {
  const std::string key = kServices[service_->currentIndex()].key;
  const bool hook = key == "webhook";
  url_->setPlaceholderText(QString::fromLatin1(kServices[service_->currentIndex()].urlHint));
  room_->setEnabled(key == "matrix");
  for (QWidget* w : {static_cast<QWidget*>(method_), static_cast<QWidget*>(headers_),
                     static_cast<QWidget*>(preset_), static_cast<QWidget*>(body_)})
    w->setEnabled(hook);
}

// One push as the alert would send it; the service's answer, its status and
// the first line of its body, is what the user reads.
void PushPanel::Test() {
  PushSettings push;
  // Test always demands a URL and, for Matrix, a room.
  if (!Read(&push, true)) return;
  std::optional<std::string> secret;
  if (!secret_->text().isEmpty()) {
    secret = secret_->text().toStdString();
  } else if (PushUsesSecret(push)) {
    PasswordAnswer stored = Keyring::Shared().FindNow(PushAccount(push));
    secret = std::move(stored.password);
  }
  HttpReply reply = SendTest(window(), push, secret);
  // Trust is offered only when the certificate was refused, a fingerprint came back and no pin is
  // set yet; with a pin in place, a refusal is reported like any other failure.
  if (reply.certificateRefused && !reply.fingerprint.empty() && push.serverFingerprint.empty()) {
    MessageBoxRequest request;
    request.text =
        reply.Summary() + "\n\n" +
        tr("Trust exactly this certificate for this server from now on?").toStdString();
    request.style = MB_YESNO | MB_ICONWARNING;
    // Any answer but Yes ends the test without the result box.
    if (MessageBoxes::Show(request, window()) != IDYES) return;
    // Remembered for Read, which then saves the pin as long as the URL stays the same; Edited
    // marks the page as changed.
    fingerprint_ = reply.fingerprint;
    pinnedFor_ = push.url;
    push.serverFingerprint = fingerprint_;
    // The second send's reply is the one reported.
    reply = SendTest(window(), push, secret);
    emit Edited();
  }
  MessageBoxRequest request;
  request.text = (reply.Succeeded() ? tr("The push service took the test message.")
                                    : tr("The test message was not taken."))
                     .toStdString() +
                 "\n\n" + reply.Summary();
  // The icon follows the result: information on success, error otherwise.
  request.style = MB_OK | (reply.Succeeded() ? MB_ICONINFORMATION : MB_ICONERROR);
  MessageBoxes::Show(request, window());
}

}  // namespace kestrelon
