#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/commands/ProgramInfo.h"

namespace kestrelon {
namespace {

TEST(ProgramInfo, HelpListsEveryOptionAndVersionNamesTheProgram) {
  std::ostringstream help;
  EXPECT_EQ(RunInfoOption({"--list", "--help"}, KestrelonInfo(), help), 0);
  for (const char* option : {"--list", "--add", "--port", "--tcp", "--udp", "--description",
                             "--interval", "--remove", "--import", "--export",
                             "--set-password", "--forget-password", "--status", "--json",
                             "--pause", "--resume", "--check", "--watch", "--quit", "until-resumed",
                             "--help", "--version", "Exit status"})
    EXPECT_NE(help.str().find(option), std::string::npos) << option;

  std::ostringstream version;
  EXPECT_EQ(RunInfoOption({"--version"}, KestrelonInfo(), version), 0);
  EXPECT_EQ(version.str(), "kestrelon " KESTRELON_VERSION "\n");

  std::ostringstream daemon;
  EXPECT_EQ(RunInfoOption({"--help"}, KestrelondInfo(), daemon), 0);
  for (const char* option :
       {"--config", "--log-dir", "--password-file", "--metrics-listen", "--metrics-password-file",
        "--list", "--add", "--set-password", "--forget-password", "--status", "--watch", "--quit",
        "--version"})
    EXPECT_NE(daemon.str().find(option), std::string::npos) << option;
  std::ostringstream daemonVersion;
  RunInfoOption({"--version"}, KestrelondInfo(), daemonVersion);
  EXPECT_EQ(daemonVersion.str(), "kestrelond " KESTRELON_VERSION "\n");

  std::ostringstream none;
  EXPECT_EQ(RunInfoOption({"--list"}, KestrelonInfo(), none), std::nullopt);
  EXPECT_TRUE(none.str().empty());
}

}  // namespace
}  // namespace kestrelon
