/*
 * Gathers the failing hosts for the tray tip and fits their names into one line of limited length.
 */
#include "shell/TrayTip.h"

#include <QCoreApplication>

namespace kestrelon {
namespace {

// The file's texts in the user's language.
struct Text {
  Q_DECLARE_TR_FUNCTIONS(TrayTip)
};

std::string KeyOf(const HostRecord& host) {
  // Hosts checked by service (verify 1) are keyed on name and port, so two services of one host
  // count apart.
  return host.verify == 1 ? host.name + ':' + std::to_string(host.port) : host.name;
}

bool Failed(int status) { return IsFailureStatus(status) || status == HostUnknown; }

}  // namespace

std::set<std::string> FailingHosts(const HostTable& hosts, const std::set<std::string>& before,
                                   std::vector<std::string>& names) {
  std::set<std::string> failing;
  hosts.Read([&](const HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i) {
      const HostRecord& host = records[static_cast<std::size_t>(i)];
      const std::string key = KeyOf(host);
      const bool fails = Failed(host.status) || (host.status == Verifying && before.contains(key));
      if (!fails) continue;
      failing.insert(key);
      names.push_back(host.name);
    }
  });
  return failing;
}

QString FailingLine(const std::vector<std::string>& names, int room) {
  const QString head = names.size() == 1
                           ? Text::tr("1 host failing: ")
                           : Text::tr("%1 hosts failing: ")
                                 .arg(names.size());
  const QString more = QStringLiteral(", …");
  QString line = head;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const QString name = QString::fromStdString(names[i]);
    const QString next = (i == 0 ? line : line + QStringLiteral(", ")) + name;
    const bool last = i + 1 == names.size();
    // A name that is not last must leave room for ", …" after it. E.g. gw, nas, printer with room
    // 30: the head is 17 characters, "gw" and ", nas" fit under 27, and ", printer" would make 33
    // > 30, giving "3 hosts failing: gw, nas, …". If even the first name does not fit, the head
    // ends in "…" alone.
    if (next.size() > room - (last ? 0 : more.size())) return (i == 0 ? line + QStringLiteral("…") : line + more);
    line = next;
  }
  return line;
}

}  // namespace kestrelon
