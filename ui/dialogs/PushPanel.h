#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrelon {

// The push kind's settings: the service and where it is, the webhook's
// method, headers and body (with presets), the token or password, which goes
// to the keyring under the target's push:// account and never to the
// settings, Test, recovery notices and the schedule.
class PushPanel : public QWidget {
  Q_OBJECT

 public:
  // Ten consecutive ids from first; the schedule's six follow them.
  explicit PushPanel(int first, QWidget* parent = nullptr);

  void Load(const PushSettings& settings);
  // What "Use Default" puts back: the body, the recovery switch and the
  // schedule; the target stays the user's.
  void LoadContent(const PushSettings& settings);
  // False (message shown, field focused) where the push cannot be sent as
  // set: required asks for a URL, and a Matrix room, too.
  bool Save(PushSettings* settings, bool required = true);

  // The ids' order.
  enum Control { kService, kUrl, kRoom, kMethod, kHeaders, kPreset, kBody, kSecret, kRecovery, kTest };

 signals:
  void Edited();

 private:
  bool Read(PushSettings* settings, bool required);
  void ShowService();
  void Test();

  QComboBox* service_;
  QLineEdit* url_;
  QLineEdit* room_;
  QComboBox* method_;
  QPlainTextEdit* headers_;
  QComboBox* preset_;
  QPlainTextEdit* body_;
  QLineEdit* secret_;
  QCheckBox* recovery_;
  QPushButton* test_;
  AlertScheduleGroup* schedule_;
  std::string fingerprint_;
  std::string pinnedFor_;  // the URL fingerprint_ was trusted for
};

}  // namespace kestrelon
