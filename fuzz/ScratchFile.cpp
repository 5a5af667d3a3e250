/*
 * Hands out paths in one folder made under the temp directory on the first call and removed,
 * contents and all, at exit.
 */
#include "fuzz/ScratchFile.h"

#include <stdlib.h>

#include <filesystem>

namespace kestrelon::fuzz {
namespace {

struct ScratchFolder {
  ScratchFolder() {
    const auto temp = std::filesystem::temp_directory_path();
    std::string pattern = (temp / "kestrelon-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; when it fails, path stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

std::string ScratchFile(const char* name) {
  static const ScratchFolder folder;
  return folder.path + "/" + name;
}

}  // namespace kestrelon::fuzz
