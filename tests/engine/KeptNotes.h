#pragma once

// The operator's notes an alert test reads back: every note kept in order.
#include <mutex>
#include <string>
#include <vector>

#include "platform/Journal.h"

namespace kestrelon::test {

struct KeptNotes : OperatorLog {
  void Note(const OperatorNote& note) override {
    std::lock_guard lock(mutex);
    notes.push_back(note);
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(mutex);
    std::vector<std::string> messages;
    for (const OperatorNote& note : notes) messages.push_back(note.message);
    return messages;
  }
  std::mutex mutex;
  std::vector<OperatorNote> notes;
};

}  // namespace kestrelon::test
