// Naming a host's parent, and the links the host list refuses or clears.
#include <gtest/gtest.h>

#include <vector>

#include "model/HostParents.h"

namespace kestrelon {
namespace {

// Builds a host that verifies a port only when one is given, so Host("gate") has verify 0 and is
// referred to by its name alone, while Host("web", 443) is referred to as name:port/protocol.
HostRecord Host(std::string name, int port = 0, int protocol = Tcp, std::string dependsOn = "") {
  HostRecord h;
  h.name = std::move(name);
  h.verify = port != 0 ? 1 : 0;
  h.port = port;
  h.protocol = protocol;
  h.dependsOn = std::move(dependsOn);
  return h;
}

TEST(HostParents, AReferenceNamesAHostAsTheListDoes) {
  // Two entries are named web: the bare name finds position 2, the one without a port, and the
  // port entry at 0 is reached only by its full reference. only has just a port entry, yet its
  // bare name still finds it.
  const std::vector<HostRecord> hosts = {Host("web", 443), Host("gate"), Host("web"),
                                         Host("dns", 53, Udp), Host("fe80::1"), Host("only", 8080)};
  // Ports match as numbers and protocols regardless of case, so web:0443/tcp and web:443/TCP find
  // position 0; a wrong protocol or port, an empty reference or an unknown name gives -1.
  const std::pair<const char*, int> cases[] = {
      {"gate", 1},        {"GATE", 1},          {"web", 2},        {"web:443/tcp", 0},
      {"web:443/TCP", 0}, {"web:0443/tcp", 0},  {"web:443/udp", -1}, {"dns:53/udp", 3},
      {"fe80::1", 4},     {"only", 5},          // a name alone falls back to its first entry
      {"only:80/tcp", -1}, {"", -1},            {"nobody", -1},
  };
  for (const auto& [reference, position] : cases)
    EXPECT_EQ(FindReferencedHost(hosts, reference), position) << reference;
  EXPECT_EQ(HostReference(hosts[0]), "web:443/tcp");
  EXPECT_EQ(HostReference(hosts[3]), "dns:53/udp");
  EXPECT_EQ(HostReference(hosts[4]), "fe80::1");
}

TEST(HostParents, SelfDependenceCirclesAndUnknownParentsAreRefused) {
  // app depends on web, which depends on gate, so a parent link from gate to either of them closes
  // a circle. A link to itself is found by full reference too, and by name regardless of case.
  const std::vector<HostRecord> hosts = {Host("gate"), Host("web", 80, Tcp, "gate"),
                                         Host("app", 0, Tcp, "web:80/tcp")};
  struct Case {
    std::size_t position;  // 3: a new host
    HostRecord candidate;
    std::string problem;
  };
  const Case cases[] = {
      {3, Host("db", 0, Tcp, "app"), ""},
      {3, Host("db"), ""},
      {3, Host("db", 0, Tcp, "db"), "A host cannot depend on itself."},
      {3, Host("db", 0, Tcp, "DB"), "A host cannot depend on itself."},
      {3, Host("db", 0, Tcp, "nowhere"), "The host it depends on is not in the list."},
      {0, Host("gate", 0, Tcp, "app"), "Hosts cannot depend on each other in a circle."},
      {0, Host("gate", 0, Tcp, "web:80/tcp"), "Hosts cannot depend on each other in a circle."},
      {1, Host("web", 80, Tcp, "web:80/tcp"), "A host cannot depend on itself."},
      {1, Host("web", 80, Tcp, "app"), "Hosts cannot depend on each other in a circle."},
      // Edited into another host, app no longer follows it.
      {1, Host("www", 80, Tcp, "gate"), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DependencyProblem(hosts, c.position, c.candidate), c.problem)
        << c.position << " " << c.candidate.name << " -> " << c.candidate.dependsOn;
}

TEST(HostParents, RemovingAParentClearsItsDependentsLinksWithAMessage) {
  std::vector<HostRecord> remaining = {Host("web", 80, Tcp, "gate"), Host("app", 0, Tcp, "gate2"),
                                       Host("db", 0, Tcp, "web:80/tcp"), Host("gate", 8080),
                                       Host("ftp", 0, Tcp, "gone")};
  const std::vector<HostRecord> removed = {Host("gate"), Host("gate2")};
  // Edits remaining in place and returns one message per link it clears. web's gate still names
  // the remaining gate at 8080 and ftp's gone names no removed host, so only app's link to gate2
  // goes.
  const std::vector<std::string> messages = ClearLinksToRemoved(remaining, removed);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "app no longer depends on gate2, which was removed."}))
      << "web's gate is still in the list by its name";
  EXPECT_EQ(remaining[0].dependsOn, "gate");
  EXPECT_EQ(remaining[1].dependsOn, "");
  EXPECT_EQ(remaining[2].dependsOn, "web:80/tcp");
  EXPECT_EQ(remaining[4].dependsOn, "gone") << "a link to no host that was removed stays";
}

}  // namespace
}  // namespace kestrelon
