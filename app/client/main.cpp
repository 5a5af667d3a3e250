#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/client/ControlCommands.h"
#include "platform/ControlSocket.h"

// The program users start. The commands for scripts are answered here,
// before any toolkit is loaded, so a status bar asking every few seconds
// pays for none; for everything else this process becomes the full program.
namespace {

std::filesystem::path FullProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / KESTRELON_FULL_DIR / KESTRELON_PROGRAM).lexically_normal();
}

[[noreturn]] void BecomeFullProgram(char** argv) {
  const std::string program = FullProgram().string();
  ::execv(program.c_str(), argv);
  std::cerr << KESTRELON_PROGRAM ": cannot start " << program << ": " << std::strerror(errno)
            << '\n';
  std::_Exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto command = kestrelon::TakeControlCommand(args, error);
  // Options beside the command (a store of its own) and wrong lines are the
  // full program's to read and answer.
  if (!command || !error.empty() || !args.empty()) BecomeFullProgram(argv);
  // With no copy running a pause goes into the store, which the full program keeps.
  const auto storeOfTheFullProgram = [argv]() -> std::unique_ptr<kestrelon::Profile> {
    BecomeFullProgram(argv);
  };
  return kestrelon::RunControlCommand(*command, kestrelon::ControlSocketPath(),
                                      storeOfTheFullProgram, std::cout, std::cerr);
}
