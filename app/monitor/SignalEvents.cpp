/*
 * Turns POSIX signals into calls on the Qt event loop. The constructor opens a socket pair and
 * installs a handler for each listed signal that writes the signal number as one byte. A socket
 * notifier reads the byte back and calls the handler.
 */
#include "app/monitor/SignalEvents.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace kestrelon {
namespace {

// The asynchronous signal handler can reach only globals. Both ends are -1 until the socket pair
// is made.
int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
  const char c = static_cast<char>(signal);
  // write is async-signal-safe; its result is deliberately ignored.
  [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

}  // namespace

SignalEvents::SignalEvents(std::initializer_list<int> numbers, std::function<void(int)> handler,
                           QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char signal = 0;
    if (::read(signalPipe[0], &signal, 1) == 1) handler_(signal);
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // With SA_RESTART, system calls that a signal interrupts resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int signal : numbers) sigaction(signal, &sa, nullptr);
}

}  // namespace kestrelon
