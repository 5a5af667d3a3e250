/*
 * A command-line client for a running copy. TakeControlCommand pulls one control option, plus
 * --json, out of the argument list. RunControlCommand sends it as one JSON request line over the
 * control socket and turns the reply line into text and an exit code. When no copy listens, pause
 * and resume are written straight into the settings store and a running copy is signalled; other
 * commands report that none runs. AskToShow and ReloadRunningCopy use the same socket for Show and
 * Reload requests, and ReloadRunningCopy falls back to the signal.
 */
#include "app/client/ControlCommands.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>
#include <iostream>
#include <ostream>

#include "app/client/ControlProtocol.h"
#include "app/client/ControlText.h"
#include "model/HostStore.h"
#include "model/PauseLengths.h"
#include "platform/ControlSocket.h"
#include "platform/SingleInstance.h"
#include "platform/TimeText.h"

namespace kestrelon {
namespace {

using json = nlohmann::json;
using Kind = ControlCommand::Kind;

// Exit codes: 0 success, 1 some host fails in --status, 2 bad request or failure, 3 no copy runs
// or a watch ended.
constexpr int kSomeHostFails = 1;
constexpr int kWrongRequest = 2;
constexpr int kNoneRuns = 3;
// Bounds the wait for the first reply line of every request.
constexpr std::chrono::seconds kReplyWait{10};

constexpr const char* kOneCommand =
    "Give one of --status, --pause, --resume, --check, --watch, --quit.";
// Exit archives the log; a long one on a slow disk may take a while.
constexpr std::chrono::seconds kEndWait{30};

struct Option {
  const char* name;
  Kind kind;
  // How many following arguments the option consumes.
  int values;  // the target, and for a pause its duration
};
constexpr Option kOptions[] = {{"--status", Kind::Status, 0}, {"--pause", Kind::Pause, 2},
                               {"--resume", Kind::Resume, 1}, {"--check", Kind::Check, 1},
                               {"--watch", Kind::Watch, 0}, {"--quit", Kind::Quit, 0}};

// Hosts(0) gives "0 hosts".
std::string Hosts(std::size_t n) { return n == 1 ? "1 host" : std::to_string(n) + " hosts"; }

ControlRequest RequestOf(const ControlCommand& command, std::int64_t until) {
  ControlRequest request;
  // Any kind not listed becomes Watch.
  request.kind = command.kind == Kind::Status   ? ControlRequest::Kind::Status
                 : command.kind == Kind::Pause  ? ControlRequest::Kind::Pause
                 : command.kind == Kind::Resume ? ControlRequest::Kind::Resume
                 : command.kind == Kind::Check  ? ControlRequest::Kind::Check
                 : command.kind == Kind::Quit   ? ControlRequest::Kind::Quit
                                                : ControlRequest::Kind::Watch;
  // An empty target (status, watch, quit) sets neither all nor any host name.
  request.all = command.target == "--all";
  if (!request.all && !command.target.empty()) request.hosts = {command.target};
  request.until = until;
  return request;
}

// What the pause or resume did, told the same with or without a running copy.
void TellPause(const ControlCommand& command, std::size_t hosts, std::int64_t until,
               std::ostream& out) {
  if (command.kind == Kind::Resume) out << "Alerts resumed for " << Hosts(hosts) << ".\n";
  else out << "Alerts paused for " << Hosts(hosts) << ' ' << PauseEndText(until) << ".\n";
}

// No copy answers: the pause goes into the store and holds from the next start.
int PauseInStore(const ControlCommand& command, std::int64_t until, const StoreOpener& openStore,
                 std::ostream& out, std::ostream& err) {
  // Relies on openStore returning a store; the result is dereferenced directly.
  const std::unique_ptr<Profile> opened = openStore();
  Profile& store = *opened;
  HostTable table;
  LoadHostTable(store, table);
  const ControlRequest request = RequestOf(command, until);
  const auto positions = table.Read([&](const HostTable::Records& records, int count) {
    return TargetPositions(records, count, request);
  });
  // The comma operator writes the message, then returns kWrongRequest.
  if (!positions) return err << positions.Error() << '\n', kWrongRequest;
  // A resume writes 0, which clears the pause.
  SetPausedUntil(table, store, *positions, command.kind == Kind::Pause ? until : 0);
  if (!store.Sync()) return err << "The settings store cannot be written.\n", kWrongRequest;
  // A copy that runs without its socket reads its hosts again.
  NotifyRunningCopy();
  TellPause(command, positions->size(), until, out);
  return 0;
}

// The JSON goes out as it came.
int ShowStatus(const std::string& line, const json& reply, bool asJson, std::ostream& out) {
  bool failing = false;
  const auto hosts = reply.find("hosts");
  // A missing or non-array "hosts" counts as no hosts; any host with failing true makes the exit
  // code 1.
  for (const json& host : hosts != reply.end() && hosts->is_array() ? *hosts : json::array()) {
    failing = failing || host.value("failing", false);
    if (!asJson) out << StatusTextLine(host) << '\n';
  }
  // In JSON mode, the reply line is printed once, unchanged, after the scan.
  if (asJson) out << line << '\n';
  return failing ? kSomeHostFails : 0;
}

int Watch(ControlConnection& connection, bool asJson, std::ostream& out, std::ostream& err) {
  // Reads event lines until ReadLine gives none, skipping lines that are not JSON.
  while (const auto line = connection.ReadLine(std::chrono::milliseconds(-1))) {
    const json event = json::parse(*line, nullptr, false);
    if (event.is_discarded()) continue;
    out << (asJson ? *line : WatchTextLine(event)) << std::endl;
  }
  err << "Kestrelon ended.\n";
  return kNoneRuns;
}

// Gone, or ended and not yet collected by its parent.
bool Ended(int pid) {
  // Any nonzero result from kill counts as gone.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows ") " after the command name; rfind finds the last parenthesis, so a
  // name containing ')' does not mislead it. An unreadable stat file leaves the text empty, and
  // the process counts as running.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() &&
         (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// A quit is done when the process has ended, its log archived.
int WaitForEnd(const json& reply, std::ostream& out, std::ostream& err) {
  // A reply with no positive pid skips the wait and reports the end at once; otherwise the process
  // is polled every 20 ms for up to kEndWait.
  const int pid = reply.value("pid", 0);
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  while (pid > 0 && !Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return err << "Kestrelon did not end within " << kEndWait.count() << " s.\n", kWrongRequest;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  out << "Kestrelon ended.\n";
  return 0;
}

}  // namespace

std::optional<ControlCommand> TakeControlCommand(std::vector<std::string>& args,
                                                 std::string& error) {
  std::optional<ControlCommand> command;
  bool asJson = false;
  std::vector<std::string> others;
  // The scan stops at the first error. For example, {"--pause","web:80","1h","-v"} yields Pause
  // with target web:80 and length 1h, and leaves args as {"-v"}.
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (args[i] == o.name) option = &o;
    if (args[i] == "--json") {
      asJson = true;
    } else if (!option) {
      others.push_back(args[i]);
    } else if (command) {
      error = kOneCommand;
    } else if (i + option->values >= args.size()) {
      error = args[i] + (option->values == 2 ? " needs a target (NAME[:PORT] or --all) and a length."
                                             : " needs a target: NAME[:PORT] or --all.");
    } else {
      command = ControlCommand{option->kind, false, {}, {}};
      if (option->values >= 1) command->target = args[++i];
      if (option->values == 2) command->duration = args[++i];
      const std::string& target = command->target;
      // A target starting with "--", such as "--json", is rejected unless it is "--all"; args[i -
      // values] points back at the option's own name.
      if (option->values >= 1 && (target.empty() || (target.starts_with("--") && target != "--all")))
        error = args[i - option->values] + ": \"" + command->target +
                "\" is no target; give NAME[:PORT] or --all.";
    }
  }
  if (!error.empty()) return std::nullopt;
  // --json without any command is also an error.
  if (asJson && (!command || (command->kind != Kind::Status && command->kind != Kind::Watch))) {
    error = "--json goes with --status and --watch.";
    return std::nullopt;
  }
  if (!command) return std::nullopt;
  command->json = asJson;
  // args is replaced only when a command was found, so without one the caller's arguments stay
  // untouched.
  args = std::move(others);
  return command;
}

int RunControlCommand(const ControlCommand& command, const std::string& socketPath,
                      const StoreOpener& openStore, std::ostream& out, std::ostream& err) {
  std::int64_t until = 0;
  // The length is parsed before connecting, so a bad one fails even with no copy running.
  if (command.kind == Kind::Pause) {
    const Result<std::int64_t> end = ParsePauseEnd(command.duration, UtcSeconds());
    if (!end) return err << "--pause: " << end.Error() << '\n', kWrongRequest;
    until = *end;
  }
  ControlConnection connection(socketPath);
  if (!connection.Connected()) {
    // A missing socket or a refused connection means nothing listens; other connection errors are
    // reported as they are.
    const bool noneRuns = connection.ErrorNumber() == ENOENT || connection.ErrorNumber() == ECONNREFUSED;
    if (noneRuns && (command.kind == Kind::Pause || command.kind == Kind::Resume))
      return PauseInStore(command, until, openStore, out, err);
    if (noneRuns) return err << "No Kestrelon runs for this user.\n", kNoneRuns;
    return err << connection.Error() << '\n', kWrongRequest;
  }
  // A refusal may already wait when the request cannot be sent.
  connection.Send(RequestLine(RequestOf(command, until)));
  const auto line = connection.ReadLine(kReplyWait);
  if (!line) return err << "Kestrelon did not answer.\n", kWrongRequest;
  const json reply = json::parse(*line, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return err << "Kestrelon's answer is no JSON object.\n", kWrongRequest;
  if (!reply.value("ok", false))
    return err << reply.value("error", std::string("Kestrelon refused.")) << '\n', kWrongRequest;
  switch (command.kind) {
    case Kind::Status: return ShowStatus(*line, reply, command.json, out);
    case Kind::Watch: return Watch(connection, command.json, out, err);
    // A missing "hosts" field reads as 0.
    case Kind::Check: return out << "Checking " << Hosts(reply.value("hosts", 0u)) << ".\n", 0;
    case Kind::Quit: return WaitForEnd(reply, out, err);
    // Pause and Resume end here, reporting the count the copy returned.
    default: return TellPause(command, reply.value("hosts", 0u), until, out), 0;
  }
}

bool AskToShow(const std::string& socketPath, std::string& error) {
  ControlConnection connection(socketPath);
  if (!connection.Connected()) return error = connection.Error(), false;
  ControlRequest request;
  request.kind = ControlRequest::Kind::Show;
  connection.Send(RequestLine(request));
  const auto line = connection.ReadLine(kReplyWait);
  if (!line) return error = "Kestrelon did not answer.", false;
  const json reply = json::parse(*line, nullptr, false);
  if (reply.is_object() && reply.value("ok", false)) return true;
  // A reply that is not an object, including one that does not parse, becomes the error as its raw
  // line.
  error = reply.is_object() ? reply.value("error", std::string("Kestrelon refused.")) : *line;
  return false;
}

std::optional<int> RunControlCommandLine(std::vector<std::string>& args,
                                         const StoreOpener& openStore) {
  std::string error;
  const std::optional<ControlCommand> command = TakeControlCommand(args, error);
  if (!error.empty()) return std::cerr << error << '\n', kWrongRequest;
  // No control option given: nullopt lets the caller go on with a normal start.
  if (!command) return std::nullopt;
  // Leftover arguments after a control option are rejected.
  if (!args.empty()) return std::cerr << "Unknown option " << args.front() << ".\n", kWrongRequest;
  return RunControlCommand(*command, ControlSocketPath(), openStore, std::cout, std::cerr);
}

void ReloadRunningCopy(const std::string& socketPath, const std::vector<std::string>& changedHosts,
                       std::ostream& err) {
  ControlConnection connection(socketPath);
  ControlRequest request;
  request.kind = ControlRequest::Kind::Reload;
  // An empty list asks the copy to reload every host.
  request.all = changedHosts.empty();
  request.hosts = changedHosts;
  if (connection.Connected() && connection.Send(RequestLine(request))) {
    const auto line = connection.ReadLine(kReplyWait);
    // A missing reply yields null JSON, which fails both checks, so execution falls through to the
    // signal.
    const json reply = line ? json::parse(*line, nullptr, false) : json();
    if (reply.is_object() && reply.value("ok", false)) return;
    if (reply.is_object() && reply.contains("error"))
      err << "Kestrelon: " << reply.value("error", std::string()) << '\n';
  }
  // A copy without its socket, or one that did not answer, reads its hosts on the signal.
  NotifyRunningCopy();
}

}  // namespace kestrelon
