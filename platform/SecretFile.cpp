#include "platform/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrelon {
namespace {

Secret ReadFirstLine(int fd, const std::string& path) {
  Secret secret;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) secret.value.append(buffer, n);
  if (n < 0) return {{}, path + " cannot be read: " + std::strerror(errno)};
  if (const auto end = secret.value.find_first_of("\r\n"); end != std::string::npos)
    secret.value.resize(end);
  if (secret.value.empty()) secret.error = path + " holds no password.";
  return secret;
}

}  // namespace

Secret ReadPrivateSecret(const std::string& path) {
  // Opened first and checked after, so the file checked is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {{}, path + " cannot be read: " + std::strerror(errno)};
  struct stat st {};
  Secret secret;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    secret.error = path + " is not a file.";
  else if (st.st_uid != ::geteuid())
    secret.error = path + " must belong to the user who runs Kestrelon.";
  else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    secret.error = path + " can be read by others; make it private: chmod 600 " + path;
  else
    secret = ReadFirstLine(fd, path);
  ::close(fd);
  return secret;
}

Secret ReadCredential(const std::string& name) {
  const char* dir = std::getenv("CREDENTIALS_DIRECTORY");
  if (!dir || !*dir) return {};
  const std::string path = std::string(dir) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Secret{} : Secret{{}, path + " cannot be read: " + std::strerror(errno)};
  Secret secret = ReadFirstLine(fd, path);
  ::close(fd);
  return secret;
}

}  // namespace kestrelon
