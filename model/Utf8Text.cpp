#include "model/Utf8Text.h"

namespace kestrelon {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the character that starts with lead, or 1 when lead starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Where the character at pos ends: a whole sequence, or one byte when the
// bytes there do not form one.
std::size_t NextCharacter(std::string_view text, std::size_t pos) {
  const std::size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
  if (pos + length > text.size()) return pos + 1;
  for (std::size_t i = 1; i < length; ++i)
    if (!IsContinuation(text[pos + i])) return pos + 1;
  return pos + length;
}

}  // namespace

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = NextCharacter(text, pos)) ++count;
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t maxChars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < maxChars && pos < text.size(); ++n) pos = NextCharacter(text, pos);
  return text.substr(0, pos);
}

}  // namespace kestrelon
