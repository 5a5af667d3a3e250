#pragma once

#include <string>

namespace kestrelon::fuzz {

// A file of this process's own in a folder made for it and removed at exit,
// for the checks that go through the file system.
std::string ScratchFile(const char* name);

}  // namespace kestrelon::fuzz
