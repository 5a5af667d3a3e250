// What tells two hosts apart in every list: the name without regard to
// letter case, then the port and protocol texts exactly.
#include <gtest/gtest.h>

#include "model/HostListRules.h"

namespace kestrelon {
namespace {

TEST(HostListRules, IdentityKeysAreEqualExactlyForTheSameHost) {
  struct Case {
    HostIdentity a, b;
    bool same;
  };
  const Case cases[] = {
      {{"Gate.Example", "N/A", "N/A"}, {"gate.example", "N/A", "N/A"}, true},
      {{"web", "443", "TCP"}, {"WEB", "443", "TCP"}, true},
      {{"web", "443", "TCP"}, {"web", "443", "UDP"}, false},
      {{"web", "443", "TCP"}, {"web", "4430", "TCP"}, false},
      {{"web", "443", "TCP"}, {"web", "N/A", "N/A"}, false},
      // Letter case goes byte by byte, as the dialogs compare: no folding of
      // UTF-8 letters.
      {{"b\xC3\xA4r", "N/A", "N/A"}, {"B\xC3\xA4R", "N/A", "N/A"}, true},
      {{"b\xC3\xA4r", "N/A", "N/A"}, {"b\xC3\x84r", "N/A", "N/A"}, false},
      // However odd a name, it never runs into the port.
      {{"a 1", "N/A", "N/A"}, {"a", "1 N/A", "N/A"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdentityKey(c.a) == IdentityKey(c.b), c.same) << c.a.name << " / " << c.b.name;
    EXPECT_EQ(IsSameHost(c.a, c.b), c.same) << c.a.name << " / " << c.b.name;
  }
}

}  // namespace
}  // namespace kestrelon
