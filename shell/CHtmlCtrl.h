#pragma once

#include <QTextBrowser>

namespace kestrelon {

// An HTML view that lives inside a dialog. Addresses that begin with "app:"
// (any letter case) are commands to the program, never pages: they go to
// OnAppLink and the view stays where it is. Web addresses open in the
// user's browser, since this view shows only the program's own pages.
class CHtmlCtrl : public QTextBrowser {
  Q_OBJECT

 public:
  explicit CHtmlCtrl(QWidget* parent = nullptr);

  // Takes the place and id of the dialog's control with that id, which goes
  // away; false when the dialog has no such control.
  bool CreateInPlaceOfStatic(int id, QWidget* dialog);

  // Shows a page compiled into the program (":/<name>"); false when absent.
  bool LoadFromResource(const QString& name);

  // The command of an "app:" address, or a null string for any other address.
  static QString AppCommand(const QUrl& url);

 protected:
  // Called with the text after "app:"; does nothing here.
  virtual void OnAppLink(const QString& command);

  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
};

}  // namespace kestrelon
