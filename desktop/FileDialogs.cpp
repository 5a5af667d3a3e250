/*
 * Open and save dialogs built on QFileDialog, both returning an empty text on cancel. While a Hook
 * object lives, a process-wide record replaces both dialogs: each call logs its filter and takes
 * the next queued answer.
 */
#include "desktop/FileDialogs.h"

#include <QFileDialog>
#include <deque>

#include "desktop/Modal.h"

namespace kestrelon {
namespace {

struct TestHook {
  bool active = false;
  std::deque<QString> answers;
  std::vector<QString> filters;
};

// User-interface thread only, like the dialogs themselves.
TestHook& TheHook() {
  static TestHook hook;
  return hook;
}

QString HookAnswer(const QString& filter) {
  TestHook& hook = TheHook();
  hook.filters.push_back(filter);
  // An empty queue answers with an empty text, which callers take as a cancel.
  if (hook.answers.empty()) return {};
  QString answer = hook.answers.front();
  hook.answers.pop_front();
  return answer;
}

}  // namespace

QString FileDialogs::GetOpenFileName(QWidget* parent, const QString& filter, Existing existing) {
  if (TheHook().active) return HookAnswer(filter);
  QFileDialog dialog(parent, {}, {}, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(existing == Existing::Required ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
  if (RunModal(dialog) != QDialog::Accepted) return {};
  // value(0) gives an empty text when nothing is selected.
  return dialog.selectedFiles().value(0);
}

QString FileDialogs::GetSaveFileName(QWidget* parent, const QString& filter,
                                     const QString& suggested) {
  if (TheHook().active) return HookAnswer(filter);
  QFileDialog dialog(parent, {}, {}, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(suggested);
  if (RunModal(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

// Installing a hook drops answers and filters left from an earlier one.
FileDialogs::Hook::Hook() { TheHook() = TestHook{true, {}, {}}; }

// Leftover answers are discarded with the hook, so they cannot reach a later test.
FileDialogs::Hook::~Hook() { TheHook() = TestHook{}; }

void FileDialogs::PushAnswer(const QString& path) { TheHook().answers.push_back(path); }

std::vector<QString> FileDialogs::TakeFilters() { return std::exchange(TheHook().filters, {}); }

}  // namespace kestrelon
