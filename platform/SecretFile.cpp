#include "platform/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace kestrelon {
namespace {

// A password file holds one line; anything longer is no password file.
constexpr std::size_t kMaxSecretBytes = 4096;

std::string TooLarge(const std::string& path) {
  return path + " is too large for a password file (more than " +
         std::to_string(kMaxSecretBytes) + " bytes).";
}

std::string NotAFile(const std::string& path, mode_t mode) {
  if (S_ISFIFO(mode) || S_ISSOCK(mode))
    return path + " is a pipe, not a file: Kestrelon reads a password only from a private file "
                  "(chmod 600), which it can check and read again.";
  return path + " is not a file.";
}

// At most kMaxSecretBytes of the opened regular file; its first line.
Secret ReadFirstLine(int fd, const std::string& path) {
  Secret secret;
  char buffer[kMaxSecretBytes + 1];
  ssize_t n;
  while (secret.value.size() <= kMaxSecretBytes &&
         (n = ::read(fd, buffer, sizeof buffer - secret.value.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {{}, path + " cannot be read: " + std::strerror(errno)};
    secret.value.append(buffer, static_cast<std::size_t>(n));
  }
  if (secret.value.size() > kMaxSecretBytes) return {{}, TooLarge(path)};
  if (const auto end = secret.value.find_first_of("\r\n"); end != std::string::npos)
    secret.value.resize(end);
  if (secret.value.empty()) secret.error = path + " holds no password.";
  return secret;
}

// Non-blocking, so a pipe or a device never holds the program up; not
// through a link, so the file checked is the one named.
int OpenQuietly(const std::string& path, int flags) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
}

// Why path could not be opened; a link (also /dev/fd/N of <(...)) says what it leads to.
std::string OpenProblem(const std::string& path, int error) {
  struct stat target {};
  if (error == ELOOP && ::stat(path.c_str(), &target) == 0) {
    if (!S_ISREG(target.st_mode)) return NotAFile(path, target.st_mode);
    return path + " is a symbolic link; give the file itself.";
  }
  return path + " cannot be read: " + std::strerror(error);
}

// A regular file of sensible size, or why not.
std::string FileProblem(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return NotAFile(path, st.st_mode);
  if (st.st_size > static_cast<off_t>(kMaxSecretBytes)) return TooLarge(path);
  return {};
}

// The terminal whose echo is off, to put back should a signal end the program.
int quietTerminal = -1;
termios echoingTerminal{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreEchoAndEnd(int signal) {
  ::tcsetattr(quietTerminal, TCSAFLUSH, &echoingTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Echo off on the terminal fd for the life of the object; Enter still shows
// as a new line.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) {
    if (::tcgetattr(fd, &echoingTerminal) != 0) return;
    quietTerminal = fd;
    for (int signal : kEndingSignals) std::signal(signal, RestoreEchoAndEnd);
    termios quiet = echoingTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~QuietTerminal() {
    if (quietTerminal < 0) return;
    ::tcsetattr(quietTerminal, TCSAFLUSH, &echoingTerminal);
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    quietTerminal = -1;
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;
};

// Shown on the terminal itself, or on standard error when it is read-only.
void Prompt(int fd, const std::string& prompt) {
  if (::write(fd, prompt.data(), prompt.size()) < 0)
    (void)!::write(STDERR_FILENO, prompt.data(), prompt.size());
}

// Reads the opened file when it is one Kestrelon takes and `ownerProblem` finds nothing
// wrong with it; closes it either way.
template <class OwnerProblem>
Secret ReadCheckedFile(int fd, const std::string& path, OwnerProblem ownerProblem) {
  struct stat st {};
  Secret secret;
  if (::fstat(fd, &st) != 0)
    secret.error = path + " cannot be read: " + std::strerror(errno);
  else if (std::string problem = FileProblem(path, st); !problem.empty())
    secret.error = std::move(problem);
  else if (std::string owner = ownerProblem(st); !owner.empty())
    secret.error = std::move(owner);
  else
    secret = ReadFirstLine(fd, path);
  ::close(fd);
  return secret;
}

}  // namespace

Secret ReadTypedSecret(int fd, const std::string& prompt) {
  std::optional<QuietTerminal> quiet;
  if (::isatty(fd)) {
    quiet.emplace(fd);
    Prompt(fd, prompt);
  }
  Secret secret;
  char c = 0;
  ssize_t n;
  while ((n = ::read(fd, &c, 1)) == 1 || (n < 0 && errno == EINTR)) {
    if (n == 1 && c == '\n') break;
    if (n == 1) secret.value += c;
  }
  if (n < 0) return {{}, std::string("The password cannot be read: ") + std::strerror(errno)};
  if (!secret.value.empty() && secret.value.back() == '\r') secret.value.pop_back();
  if (secret.value.empty()) secret.error = "No password was given.";
  return secret;
}

Secret ReadPrivateSecret(const std::string& path) {
  // Opened first and checked after, so the file checked is the file read.
  const int fd = OpenQuietly(path, O_NOFOLLOW);
  if (fd < 0) return {{}, OpenProblem(path, errno)};
  return ReadCheckedFile(fd, path, [&](const struct stat& st) -> std::string {
    if (st.st_uid != ::geteuid()) return path + " must belong to the user who runs Kestrelon.";
    if ((st.st_mode & (S_IRWXG | S_IRWXO) & ~(S_IWGRP | S_IWOTH)) != 0)
      return path + " can be read by others; make it private: chmod 600 " + path;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return path + " can be changed by others; make it private: chmod 600 " + path;
    return {};
  });
}

Secret ReadCredential(const std::string& name) {
  const char* dir = std::getenv("CREDENTIALS_DIRECTORY");
  if (!dir || !*dir) return {};
  const std::string path = std::string(dir) + "/" + name;
  const int fd = OpenQuietly(path, 0);
  if (fd < 0) return errno == ENOENT ? Secret{} : Secret{{}, OpenProblem(path, errno)};
  return ReadCheckedFile(fd, path, [](const struct stat&) { return std::string(); });
}

Secret ReadGivenSecret(const std::string& name, const std::string& file, std::string* source) {
  const Secret fromFile = file.empty() ? Secret{} : ReadPrivateSecret(file);
  if (!fromFile.error.empty()) return fromFile;
  const Secret credential = ReadCredential(name);
  const bool useCredential = !credential.value.empty() || !credential.error.empty();
  if (source && (useCredential || !fromFile.value.empty()))
    *source = useCredential ? "the systemd credential " + name : file;
  return useCredential ? credential : fromFile;
}

}  // namespace kestrelon
