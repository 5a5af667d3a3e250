#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>

namespace kestrelon {

// Signals as events of the Qt event loop: the handler only writes the
// signal's number into a socket pair that the loop reads, so what a signal
// starts runs with the program in a known state. One per process.
class SignalEvents : public QObject {
  Q_OBJECT

 public:
  // handler(signal) runs in the event loop for each of these signals.
  SignalEvents(std::initializer_list<int> numbers, std::function<void(int)> handler,
               QObject* parent = nullptr);

 private:
  std::function<void(int)> handler_;
};

}  // namespace kestrelon
