/*
 * Provides the building blocks the dialogs share. NumberField is a digits-only line edit with a
 * range. Its spin buttons and the Up and Down keys step it within that range, and Read refuses bad
 * text with a message and focus. AddNumberRow puts a caption, a field, spin buttons and a unit in
 * one grid row. The other helpers clean and require text, cap lengths, show refusals with an OK
 * button, and build the button box and the alert-panel layout. Ids reach widgets as object names,
 * either through Named or through the constructors.
 */
#include "ui/dialogs/DialogControls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "model/HostListRules.h"
#include "desktop/MessageBoxes.h"

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  // Gives the helpers below tr under the "DialogControls" context.
  Q_DECLARE_TR_FUNCTIONS(DialogControls)
};

// False when the text is no number; a number too long to hold is simply
// too big, so it gets the range message.
bool ParseDigits(const QString& text, long long* value) {
  // Example: "" and "12a" return false. "99999999999999999999" does not fit, so toULongLong fails
  // and the value becomes LLONG_MAX, which later gives the range message rather than the number
  // message.
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  if (!digits.match(text).hasMatch()) return false;
  bool ok = false;
  const qulonglong parsed = text.toULongLong(&ok);
  constexpr auto kMax = static_cast<qulonglong>(std::numeric_limits<long long>::max());
  *value =
      ok && parsed <= kMax ? static_cast<long long>(parsed) : std::numeric_limits<long long>::max();
  return true;
}

// Auto-repeat keeps stepping while a button is held. NoFocus leaves the focus and the selection in
// the field.
QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(16, 11);
  return button;
}

}  // namespace

NumberField::NumberField(int id, int min, int max, QWidget* parent)
    : QLineEdit(parent), min_(min), max_(max) {
  setObjectName(QString::number(id));
  // The validator accepts empty text, so an empty field can exist and is refused only when read.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
}

// There is no clamping here; an out-of-range value is shown and refused later by Read.
void NumberField::SetNumber(long long value) { setText(QString::number(value)); }

// Example with the range 1 to 100: "" gives the number message, "0" gives the range message, and
// "42" stores 42. On failure *value is left untouched.
bool NumberField::Read(int* value) {
  long long parsed = 0;
  if (!ParseDigits(text(), &parsed)) {
    ShowFieldMessage(NumberMessage(), window());
    FocusAndSelect(this);
    return false;
  }
  if (parsed < min_ || parsed > max_) {
    ShowFieldMessage(RangeMessage(min_, max_), window());
    FocusAndSelect(this);
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

// The range check in Read(int*) runs before the conversion to unsigned.
bool NumberField::Read(unsigned* value) {
  int signedValue = 0;
  if (!Read(&signedValue)) return false;
  *value = static_cast<unsigned>(signedValue);
  return true;
}

// If the text is not a number, current keeps min_. With a range of 1 to 100 and an empty field, Up
// gives 2 and Down gives 1. From 100, Up stays at 100.
void NumberField::StepBy(int steps) {
  long long current = min_;
  ParseDigits(text(), &current);
  const long long next = std::clamp<long long>(current + steps, min_, max_);
  setText(QString::number(next));
  selectAll();
}

// Up and Down step the number instead of moving the cursor; every other key goes to QLineEdit.
void NumberField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    StepBy(event->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

SpinButtons::SpinButtons(int id, NumberField* buddy, QWidget* parent)
    : QWidget(parent), up_(MakeArrow(Qt::UpArrow, this)), down_(MakeArrow(Qt::DownArrow, this)) {
  setObjectName(QString::number(id));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(up_);
  layout->addWidget(down_);
  // The field is the context object, so these connections end when the field is destroyed.
  connect(up_, &QToolButton::clicked, buddy, [buddy] { buddy->StepBy(1); });
  connect(down_, &QToolButton::clicked, buddy, [buddy] { buddy->StepBy(-1); });
}

// The widgets' parent is taken from the grid, so the grid must already be installed on a widget.
// unitLabel and spin are filled only when given.
NumberField* AddNumberRow(QGridLayout* grid, int row, const QString& label, int fieldId, int spinId,
                          int min, int max, const QString& unit, QLabel** unitLabel,
                          SpinButtons** spin) {
  QWidget* parent = grid->parentWidget();
  auto* field = new NumberField(fieldId, min, max, parent);
  field->setMaximumWidth(70);
  auto* buttons = new SpinButtons(spinId, field, parent);
  auto* caption = new QLabel(label, parent);
  caption->setBuddy(field);
  auto* box = new QHBoxLayout;
  box->setSpacing(2);
  box->addWidget(field);
  box->addWidget(buttons);
  auto* unitText = new QLabel(unit, parent);
  box->addWidget(unitText);
  box->addStretch();
  grid->addWidget(caption, row, 0);
  grid->addLayout(box, row, 1);
  if (unitLabel) *unitLabel = unitText;
  if (spin) *spin = buttons;
  return field;
}

// MB_OK gives a box with only an OK button and no icon.
void ShowFieldMessage(const QString& text, QWidget* parent) {
  MessageBoxRequest request;
  request.text = text.toStdString();
  request.style = MB_OK;
  MessageBoxes::Show(request, parent);
}

QString RangeMessage(int min, int max) { return QString::fromStdString(RangeText(min, max)); }

QString NumberMessage() { return QString::fromLatin1(kNumberText); }

QString RemoveSpaces(const QString& text) {
  return QString::fromStdString(kestrelon::RemoveSpaces(text.toStdString()));
}

namespace {

// Returning Invalid rejects the whole edit, so a paste that would go past the limit is refused
// entirely rather than cut.
class CharacterLimit final : public QValidator {
 public:
  CharacterLimit(int maxChars, QObject* parent) : QValidator(parent), max_(maxChars) {}
  State validate(QString& text, int&) const override {
    return text.toUcs4().size() <= max_ ? Acceptable : Invalid;
  }

 private:
  qsizetype max_;
};

}  // namespace

// The validator is parented to the field, so the field deletes it.
void LimitCharacters(QLineEdit* field, int maxChars) {
  field->setValidator(new CharacterLimit(maxChars, field));
}

QString TrimSpaces(const QString& text) {
  return QString::fromStdString(kestrelon::TrimSpaces(text.toStdString()));
}

// setText runs only when the text changed, so a text that is already clean raises no textChanged.
QString CleanField(QLineEdit* field, Cleanup cleanup) {
  const QString cleaned =
      cleanup == Cleanup::RemoveSpaces ? RemoveSpaces(field->text()) : TrimSpaces(field->text());
  if (cleaned != field->text()) field->setText(cleaned);
  return cleaned;
}

// Unlike FocusAndSelect, this leaves nothing selected.
bool RequireText(QLineEdit* field, const QString& message) {
  if (!field->text().isEmpty()) return true;
  ShowFieldMessage(message, field->window());
  field->setFocus(Qt::OtherFocusReason);
  field->deselect();
  return false;
}

void LimitLength(QPlainTextEdit* edit, int maxLength) {
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
    // characterCount includes the final paragraph separator, hence the -1. Example: with a limit
    // of 5 and "abcdefg", excess is 2. With the cursor at 7, characters 5 to 7 are removed. If the
    // cursor sits before the excess, the last 2 characters are removed instead.
    const int excess = edit->document()->characterCount() - 1 - maxLength;
    if (excess <= 0) return;
    // What was just typed or pasted ends at the cursor; that is what goes.
    QTextCursor cursor = edit->textCursor();
    if (cursor.position() >= excess) {
      cursor.setPosition(cursor.position() - excess, QTextCursor::KeepAnchor);
    } else {
      cursor.movePosition(QTextCursor::End);
      cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess);
    }
    cursor.removeSelectedText();
  });
}

void FocusAndSelect(QLineEdit* field) {
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
}

// OK is 1 and Cancel is 2. ControlId leaves ids up to 2 unshifted, so both forms share these two
// ids.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, bool withApply) {
  auto* buttons = new QDialogButtonBox(dialog);
  // Texts of our own: desktop themes give these buttons mnemonics ("&OK",
  // "&Cancel") that clash with the dialogs' own.
  auto* ok = Named(new QPushButton(Text::tr("OK")), 1);
  ok->setDefault(true);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(Named(new QPushButton(Text::tr("Cancel")), 2),
                     QDialogButtonBox::RejectRole);
  if (withApply)
    buttons->addButton(Named(new QPushButton(Text::tr("&Apply")), kApplyId),
                       QDialogButtonBox::ApplyRole);
  // QDialog::accept is virtual, so an override such as AlertSettingsDialogOf's decides whether OK
  // closes the dialog.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The label is made without a parent; the grid gives it one. AlignTop keeps the caption level with
// the top of a tall field such as a multi-line editor.
QLabel* AddCaptionedRow(QGridLayout* grid, int row, const QString& caption, QWidget* field) {
  auto* label = new QLabel(caption);
  label->setBuddy(field);
  grid->addWidget(label, row, 0, Qt::AlignTop);
  grid->addWidget(field, row, 1);
  return label;
}

// The stretch pushes Test to the right edge of its row.
void StackAlertPanel(QWidget* panel, QWidget* settings, QWidget* schedule, QPushButton* test) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(settings);
  layout->addWidget(schedule);
  auto* testRow = new QHBoxLayout;
  testRow->addStretch();
  testRow->addWidget(test);
  layout->addLayout(testRow);
}

QComboBox* AddressFamilyList(int id) {
  auto* list = Named(new QComboBox, id);
  list->addItems({Text::tr("Any"), QStringLiteral("IPv4"), QStringLiteral("IPv6")});
  return list;
}

void ShowAddressFamily(QComboBox& list, int family) {
  // An out-of-range family shows the nearest end of the list.
  list.setCurrentIndex(std::clamp(family, int{AnyFamily}, int{Ipv6Only}));
}

}  // namespace kestrelon
