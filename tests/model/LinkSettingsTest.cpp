/*
 * Checks LoadLinkSettings against a MemoryProfile. With no Network section, the link check is on
 * with no targets. Stored keys give the check flag and a target list split at blanks, tabs, commas
 * and semicolons, with repeats dropped in first-seen order.
 */
#include "model/LinkSettings.h"

#include <gtest/gtest.h>

namespace kestrelon {
namespace {

TEST(LinkSettings, AStoreWithoutTheSectionWatchesTheGateways) {
  MemoryProfile profile;
  EXPECT_EQ(LoadLinkSettings(profile), (LinkSettings{true, {}}));
}

TEST(LinkSettings, TheKeysAsStored) {
  struct Case {
    int check;
    const char* targets;
    LinkSettings expected;
  };
  const Case cases[] = {
      {0, "", {false, {}}},
      {1, "192.0.2.1", {true, {"192.0.2.1"}}},
      {1, " 192.0.2.1, 2001:db8::1;192.0.2.1\t198.51.100.7 ",
       {true, {"192.0.2.1", "2001:db8::1", "198.51.100.7"}}},
      {1, " , ;", {true, {}}},
  };
  for (const Case& c : cases) {
    MemoryProfile profile;
    profile.WriteInt("Network", "Link Check", c.check);
    profile.WriteString("Network", "Link Targets", c.targets);
    EXPECT_EQ(LoadLinkSettings(profile), c.expected) << c.targets;
  }
}

}  // namespace
}  // namespace kestrelon
