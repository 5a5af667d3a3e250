#pragma once

// The ui side of each alert kind, keyed by the kind's id (model/AlertKinds.h):
// its controls in the host dialog, its alert settings dialog, and its page
// of the defaults sheet with the panel on it.

#include <QWidget>
#include <span>

#include "model/AlertKinds.h"
#include "ui/dialogs/DialogVariant.h"

namespace kestrelon {

// A kind's settings panel as a defaults page holds it: it shows and reads
// the kind's part of a host record.
class KindPanel : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual void Load(const HostRecord& host) = 0;
  // False leaves the page open with the focus on the culprit. required: what
  // the alert cannot be raised without must be filled in.
  virtual bool Save(HostRecord* host, bool required) = 0;
  // "Use Default": the factory's settings; where the panel keeps the user's
  // own server, addresses or file, those stay.
  virtual void LoadFactory(const HostRecord& factory) = 0;

 signals:
  void Edited();
};

struct KindControls {
  AlertKindId kind;

  // The host dialog's check box and Settings button: the Add form's ids; the
  // Edit form's follow ControlId unless both forms share them.
  const char* checkText;
  int checkId;
  const char* buttonText;
  int buttonId;
  bool sameIdInBothForms;
  // OK refuses a switched-on kind whose settings cannot raise it, with this
  // text, and opens its settings; null: any settings can.
  const char* incompleteText;
  bool (*complete)(const HostRecord& host);
  // Opens the kind's settings dialog of the variant on held, which changes
  // only when that dialog ends with OK.
  void (*editSettings)(DialogVariant variant, QWidget* parent, HostRecord& held);

  // Its page of the defaults sheet; a switch for new hosts where the
  // defaults keep one (AlertKind::defaultOn).
  const char* pageTitle;
  int pageId;
  const char* switchText;
  int switchId;
  const char* useDefaultText;
  int useDefaultId;
  KindPanel* (*makePagePanel)();
};

// Every kind's, in AlertKindId's order.
std::span<const KindControls> KindControlsTable();
const KindControls& ControlsOf(AlertKindId id);
// A text of the table in the user's language; empty for none.
QString KindText(const char* text);

}  // namespace kestrelon
