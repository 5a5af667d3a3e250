#pragma once

#include <string_view>

namespace kestrelon::fuzz {

// One check per reader of outside input. Each runs the project's own code on
// what the input describes and stops the process (Fail) when a promise of
// that code is broken; the libFuzzer targets and the regression test share
// them.
void CheckEventFile(std::string_view input);   // a log file any user may open
void CheckHostStore(std::string_view input);   // a hand-edited settings store
void CheckSmtpClient(std::string_view input);  // a mail server's replies
void CheckMailText(std::string_view input);    // the texts users type into a mail
void CheckEventLog(std::string_view input);    // a result line written and read back

struct FuzzTarget {
  const char* name;  // fuzz_<name> is the program, fuzz/corpus/<name> its seeds
  void (*check)(std::string_view input);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"event_file", CheckEventFile}, {"host_store", CheckHostStore},
    {"smtp_client", CheckSmtpClient}, {"mail_text", CheckMailText},
    {"event_log", CheckEventLog},
};

}  // namespace kestrelon::fuzz
