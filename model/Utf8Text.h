#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrelon {

// Texts are UTF-8; their limits count characters, not bytes. A byte that is
// not valid UTF-8 counts as a character of its own.
std::size_t CharacterCount(std::string_view text);

// The first maxChars characters of text, never a character cut in two.
std::string_view FirstCharacters(std::string_view text, std::size_t maxChars);

}  // namespace kestrelon
