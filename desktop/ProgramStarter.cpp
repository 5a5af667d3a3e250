#include "desktop/ProgramStarter.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kestrelon {
namespace {

bool IsShellBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Inside double quotes a backslash escapes only these, as in a shell.
bool EscapableInDoubleQuotes(QChar c) {
  return c == u'$' || c == u'`' || c == u'"' || c == u'\\' || c == u'\n';
}

// The program to run: an existing executable file, or a bare name found on
// PATH as a shell would find it. Empty for anything else.
QString ExecutableOf(const QString& file) {
  const QFileInfo info(file);
  if (info.exists()) return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  return file.contains(u'/') ? QString() : QStandardPaths::findExecutable(file);
}

}  // namespace

QStringList ProgramStarter::SplitParameters(const QString& text) {
  enum class Quote { None, Single, Double } quote = Quote::None;
  QStringList words;
  QString word;
  bool inWord = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool hasNext = i + 1 < text.size();
    if (quote == Quote::Single) {
      if (c == u'\'') quote = Quote::None;
      else word += c;
    } else if (quote == Quote::Double) {
      if (c == u'"') quote = Quote::None;
      else if (c == u'\\' && hasNext && EscapableInDoubleQuotes(text[i + 1])) {
        if (text[++i] != u'\n') word += text[i];
      } else word += c;
    } else if (IsShellBlank(c)) {
      if (inWord) words << std::exchange(word, {});
      inWord = false;
    } else {
      inWord = true;
      if (c == u'\'') quote = Quote::Single;
      else if (c == u'"') quote = Quote::Double;
      else if (c == u'\\' && hasNext) {
        if (text[++i] != u'\n') word += text[i];
      } else word += c;
    }
  }
  if (inWord) words << word;
  return words;
}

// The window mode cannot be handed to a program started here; desktops
// place new windows themselves.
std::optional<bool> ProgramStarter::Start(const FileRequest& request) {
  const QString file = QString::fromStdString(request.file);
  const QString startIn = QString::fromStdString(request.startIn);
  if (file.isEmpty() || (!startIn.isEmpty() && !QFileInfo(startIn).isDir())) return false;
  const QString program = ExecutableOf(file);
  if (program.isEmpty()) return std::nullopt;
  QProcess process;
  process.setProgram(program);
  process.setArguments(SplitParameters(QString::fromStdString(request.parameters)));
  process.setWorkingDirectory(startIn);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : request.environment)
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  process.setProcessEnvironment(environment);
  return process.startDetached();
}

}  // namespace kestrelon
