#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon::fuzz {

// A fuzzer's bytes read as the values a check needs. Texts run up to a NUL
// byte, so seed files stay readable; past the end every read gives 0 or an
// empty text, so any input drives a whole run.
class FuzzInput {
 public:
  explicit FuzzInput(std::string_view bytes) : rest_(bytes) {}

  bool Empty() const { return rest_.empty(); }

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  bool Bool() { return (Byte() & 1) != 0; }

  // Four bytes, little end first, as a signed number.
  std::int32_t Int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }

  // One of count choices (count > 0).
  std::size_t Pick(std::size_t count) { return Byte() % count; }

  std::string Text(std::size_t maxBytes = 4096) {
    const std::size_t end = rest_.find('\0');
    std::string_view text = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return std::string(text.substr(0, maxBytes));
  }

  std::string Rest() {
    std::string all(rest_);
    rest_ = {};
    return all;
  }

 private:
  std::string_view rest_;
};

}  // namespace kestrelon::fuzz
