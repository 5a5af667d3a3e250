// The libFuzzer entry of one target; KESTRELON_FUZZ_CHECK names its check.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrelon::fuzz::KESTRELON_FUZZ_CHECK(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
