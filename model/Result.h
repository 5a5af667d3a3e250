#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kestrelon {

// Why a call failed, in words for the user; a Result is made from it.
struct Failure {
  std::string why;
};

// What a call that can fail gives back across a layer: its value, or why it
// has none. Tested as a bool; the value is there only when it is true.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.why)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // Empty while there is a value.
  std::string Error() const { return *this ? std::string() : std::get<1>(state_); }

 private:
  std::variant<T, std::string> state_;
};

// A call that gives nothing back but may fail.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : why_(std::move(failure.why)) {}

  explicit operator bool() const { return !why_; }
  std::string Error() const { return why_.value_or(std::string()); }

 private:
  std::optional<std::string> why_;
};

}  // namespace kestrelon
