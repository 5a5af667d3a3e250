#pragma once

#include <string>

namespace kestrelon {

// A password kept in a file: its first line, without the line end.
struct Secret {
  std::string value;
  std::string error;  // empty when read
};

// The file must be a regular one of at most a few KiB, belong to this
// process's user and give no access to group or others; otherwise it is
// refused, saying why. A pipe, a device or a link (/dev/fd/N of a shell's
// <(...) too) is refused without waiting for it.
Secret ReadPrivateSecret(const std::string& path);

// A systemd credential ($CREDENTIALS_DIRECTORY/name): systemd keeps its folder
// private, so only its reading can fail. Nothing, without error, when there
// is no such credential.
Secret ReadCredential(const std::string& name);

// A password given to a service at start: the systemd credential `name` when
// there is one, else the first line of `file` when one is given. The file is
// checked as ReadPrivateSecret does even beside a credential, so a file others
// can read never stays unnoticed. Where it came from goes to source.
Secret ReadGivenSecret(const std::string& name, const std::string& file, std::string* source);

// One line typed or piped into fd, without its line end. On a terminal the
// prompt is shown there and nothing typed is echoed; the terminal is put back
// as it was, also when a signal ends the program meanwhile.
Secret ReadTypedSecret(int fd, const std::string& prompt);

}  // namespace kestrelon
