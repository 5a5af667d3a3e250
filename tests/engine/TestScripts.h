#pragma once

#include <cstdlib>
#include <filesystem>

namespace kestrelon::test {

// A test peer's script, which lies beside this header. Compilers may record
// the header's path relative to the build folder, two levels above the test program.
inline std::filesystem::path EngineTestScript(const char* name) {
  if (const char* source = std::getenv("KESTRELON_SOURCE_DIR"))
    return std::filesystem::path(source) / "tests/engine" / name;
  const auto here = std::filesystem::path(__FILE__).parent_path();
  if (here.is_absolute()) return here / name;
  const auto build = std::filesystem::canonical("/proc/self/exe").parent_path() / "../..";
  return std::filesystem::weakly_canonical(build / here / name);
}

}  // namespace kestrelon::test
