#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestrelon::fuzz {

// A broken promise of the code under test: says which and stops the run, so
// the fuzzer keeps the input as a finding.
[[noreturn]] inline void Fail(const char* promise, std::string_view detail = {}) {
  std::fprintf(stderr, "\nBROKEN: %s\n", promise);
  if (!detail.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(std::min<std::size_t>(detail.size(), 2000)),
                 detail.data());
  std::abort();
}

inline void Require(bool kept, const char* promise, std::string_view detail = {}) {
  if (!kept) Fail(promise, detail);
}

}  // namespace kestrelon::fuzz
