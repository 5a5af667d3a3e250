# cmake -DOUT=file.cpp -DFILES="a;b" -P EmbedFiles.cmake: the files' bytes as
# arrays of a C++ source, looked up by their names through WebAsset().
set(arrays "")
set(lookups "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  get_filename_component(name "${file}" NAME)
  string(APPEND arrays "constexpr char kFile${index}[] = {${bytes}};\n")
  string(APPEND lookups "  if (name == \"${name}\") return {kFile${index}, sizeof kFile${index}};\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Made by cmake/EmbedFiles.cmake from res/web; edit those files.
#include \"app/web/WebAssets.h\"

namespace kestrelon {
namespace {
${arrays}}  // namespace

std::string_view WebAsset(std::string_view name) {
${lookups}  return {};
}

}  // namespace kestrelon
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
