#pragma once

#include <QLineEdit>
#include <QString>

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kestrelon {

// What a screen reader calls the "..." buttons that open a file dialog.
inline const QString kBrowseName = QString::fromUtf8("Browse\u2026");

// Every control carries its numeric id as its object name.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// A digits-only field with a range. Its spin buttons and the Up/Down keys
// step it within the range; a value put in from outside is shown as it is
// and only refused when read back.
class NumberField : public QLineEdit {
  Q_OBJECT

 public:
  NumberField(int id, int min, int max, QWidget* parent = nullptr);

  void SetNumber(long long value);
  // The exchange from the control: false (message shown, field focused with
  // its text selected) when the text is no number or lies outside the range.
  bool Read(int* value);
  bool Read(unsigned* value);
  void StepBy(int steps);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int min_;
  int max_;
};

// The spin control attached to a NumberField (its own id, the field's range).
class SpinButtons : public QWidget {
  Q_OBJECT

 public:
  SpinButtons(int id, NumberField* buddy, QWidget* parent = nullptr);
  QToolButton* Up() const { return up_; }
  QToolButton* Down() const { return down_; }

 private:
  QToolButton* up_;
  QToolButton* down_;
};

// label, field, spin and unit in one row of a grid; returns the field.
NumberField* AddNumberRow(QGridLayout* grid, int row, const QString& label, int fieldId, int spinId,
                          int min, int max, const QString& unit = {}, QLabel** unitLabel = nullptr,
                          SpinButtons** spin = nullptr);

// The refusals of the dialogs: OK button only, no icon.
void ShowFieldMessage(const QString& text, QWidget* parent);
QString RangeMessage(int min, int max);
QString NumberMessage();

// The field takes at most maxChars characters; QLineEdit's own limit counts
// UTF-16 units and would take 40 characters outside the basic plane.
void LimitCharacters(QLineEdit* field, int maxChars);

// The two clean-ups: every space (code 32) removed, or spaces trimmed at the
// ends; other characters, tabs included, stay.
QString RemoveSpaces(const QString& text);
QString TrimSpaces(const QString& text);

enum class Cleanup { RemoveSpaces, TrimSpaces };
// Cleans the field's text and writes the result back so the user sees it.
QString CleanField(QLineEdit* field, Cleanup cleanup);
// false (message shown, field focused, nothing selected) when empty.
bool RequireText(QLineEdit* field, const QString& message);
// The multi-line field takes at most maxLength characters, as a line edit's
// maximum length does.
void LimitLength(QPlainTextEdit* edit, int maxLength);
// Focus with the whole text selected, as after a failed test.
void FocusAndSelect(QLineEdit* field);

// The "IP version" list of the host dialog and the defaults page: "Any",
// "IPv4", "IPv6", in the order of AddressFamily. Its id in the Add dialog;
// the defaults page's is the next one.
inline constexpr int kAddressFamilyListId = 1240;
QComboBox* AddressFamilyList(int id);
void ShowAddressFamily(QComboBox& list, int family);

inline constexpr int kApplyId = 12321;

// OK (1) and Cancel (2), and Apply when asked, at the foot of a dialog; OK and
// Cancel wired to accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, bool withApply = false);

// A field in column 1 of row with its caption, the field's buddy, in column 0.
QLabel* AddCaptionedRow(QGridLayout* grid, int row, const QString& caption, QWidget* field);

// An alert's settings, its schedule group under them and its Test button at
// the bottom right: the layout every alert dialog and option page shares.
void StackAlertPanel(QWidget* panel, QWidget* settings, QWidget* schedule, QPushButton* test);

}  // namespace kestrelon
