#pragma once

#include <string_view>

namespace kestrelon {

// A file of res/web compiled into the program ("status.js"); empty when there is none.
std::string_view WebAsset(std::string_view name);

}  // namespace kestrelon
