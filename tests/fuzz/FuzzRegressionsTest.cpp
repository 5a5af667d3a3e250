// Every input the fuzzers ever broke a promise with, and every seed, replayed
// through the same checks. A check that finds a fault ends its process, so
// each input runs in a child of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/FuzzChecks.h"

namespace kestrelon::fuzz {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> InputsOf(const std::string& target) {
  const fs::path fuzz = fs::path(std::getenv("KESTRELON_SOURCE_DIR")) / "fuzz";
  std::vector<fs::path> inputs;
  for (const char* kind : {"regressions", "corpus"}) {
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(fuzz / kind / target, missing))
      inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class FuzzRegressions : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzRegressions, EveryKeptInputKeepsEveryPromise) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FuzzTarget& target = GetParam();
  const std::vector<fs::path> inputs = InputsOf(target.name);
  ASSERT_FALSE(inputs.empty()) << "no seeds for " << target.name;
  for (const fs::path& input : inputs) {
    const std::string bytes = Read(input);
    EXPECT_EXIT(
        {
          target.check(bytes);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << input;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(kFuzzTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrelon::fuzz
