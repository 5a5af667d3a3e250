/*
 * Builds the key a host's history series is filed under: its name in lower case plus the port and
 * protocol texts of the host list.
 */
#include "history/CheckSink.h"

#include <algorithm>
#include <cctype>

#include "model/HostRecord.h"

namespace kestrelon {

SeriesKey IdentityOf(const std::string& name, int verify, int port, int protocol) {
  SeriesKey key;
  key.name = name;
  std::transform(key.name.begin(), key.name.end(), key.name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A HostRecord carrying just these three fields lets PortText and ProtocolText give the list's
  // texts.
  HostRecord host;
  host.verify = verify;
  host.port = port;
  host.protocol = protocol;
  key.port = PortText(host);
  key.protocol = ProtocolText(host);
  return key;
}

}  // namespace kestrelon
