/*
 * Builds the --help text and version line of both programs from shared option blocks, and answers
 * --help and --version. KestrelonInfo and KestrelondInfo each put their own usage line and
 * description ahead of the same four blocks: host commands, passwords, commands for scripts and
 * the info options. RunInfoOption prints from whichever ProgramInfo it is given, so both programs
 * answer these two options the same way.
 */
#include "app/commands/ProgramInfo.h"

#include <algorithm>
#include <ostream>

#ifndef KESTRELON_VERSION
#error "KESTRELON_VERSION is set by the build"
#endif

namespace kestrelon {

namespace {

// Shared by both programs' usage. Each option's description starts after 29 characters, and
// continuation lines are indented to the same column so the text lines up.
constexpr const char* kHostOptions =
    "  --list                     list the hosts, one per line, fields separated by tabs\n"
    "  --add NAME                 add a host; with it:\n"
    "      --port N [--tcp|--udp]   verify a TCP (the default) or UDP service on port N\n"
    "      --description TEXT       its description\n"
    "      --interval MINUTES       minutes between checks, 1 to 360 (default 10)\n"
    "  --remove NAME[:PORT]       remove every host of that name (and port)\n"
    "  --import FILE              add the hosts of FILE: lines \"NAME [PORT/tcp|PORT/udp]\n"
    "                             [description]\"\n"
    "  --export                   print the host list in the import format\n";

// Names all three account forms CanonicalAccount accepts, although the option lines themselves
// show only the mail form.
constexpr const char* kPasswordOptions =
    "  --set-password smtp://USER@SERVER:PORT\n"
    "                             store the password of a mail account in the desktop\n"
    "                             keyring: one line of standard input (typed without echo);\n"
    "                             metrics://USER: the metrics endpoint's password;\n"
    "                             push://URL (without https://): a push alert's token\n"
    "  --forget-password smtp://USER@SERVER:PORT\n"
    "                             remove that password from the keyring\n";

// Lists the commands a running copy answers. Its exit statuses 1 and 3 for --status are also
// covered by the summary in kInfoOptions.
constexpr const char* kControlOptions =
    "Commands for scripts, asking the running Kestrelon:\n"
    "  --status [--json]          every host: number, name, port, protocol, status, since,\n"
    "                             pause; exit 0 when none fails, 1 when any does, 3 when\n"
    "                             no Kestrelon runs\n"
    "  --pause TARGET DURATION    pause the alerts of TARGET, NAME[:PORT] or --all, for\n"
    "                             15m, 1h, 4h, 2d, until-resumed, until HH:MM or until\n"
    "                             YYYY-MM-DDTHH:MM (without a running Kestrelon: from its\n"
    "                             next start)\n"
    "  --resume TARGET            resume the alerts of TARGET\n"
    "  --check TARGET             check TARGET now\n"
    "  --watch [--json]           one line per change: a status, a pause, an alert\n"
    "  --quit                     end the running Kestrelon as Exit does\n";

// Comes last in every usage text, so the exit status summary always ends the help.
constexpr const char* kInfoOptions =
    "  --help                     show this help and end\n"
    "  --version                  show the version and end\n"
    "\n"
    "Exit status: 0 on success, 1 when a host command was refused or the keyring\n"
    "failed, 2 for a wrong command line or a refused command for scripts, 3 when\n"
    "no Kestrelon runs to ask.\n";

}  // namespace

// The std::string lets the const char* blocks be appended with +. The blocks follow in the order
// hosts, passwords, commands for scripts, info.
ProgramInfo KestrelonInfo() {
  return {"kestrelon", KESTRELON_VERSION,
          std::string("Usage: kestrelon [OPTION]\n"
                      "A network host monitor in the system tray. Without an option it starts in "
                      "the tray;\nwith one it works on the host list or a mail password and ends (a "
                      "running\nKestrelon re-reads the host list). Started while it runs, it "
                      "opens the running\none's Details window.\n\n") +
              kHostOptions + kPasswordOptions + kControlOptions + kInfoOptions};
}

// Adds the daemon's own options (--config, --log-dir, --password-file and the two metrics options)
// before the same shared blocks.
ProgramInfo KestrelondInfo() {
  return {"kestrelond", KESTRELON_VERSION,
          std::string("Usage: kestrelond [--config FILE] [--log-dir DIR] [OPTION]\n"
                      "Kestrelon's monitor without a desktop, in the foreground. With a host "
                      "option it works\non the host list and ends (a running copy re-reads "
                      "it).\n\n"
                      "  --config FILE              the settings file to use\n"
                      "  --log-dir DIR              the folder of the event log and its "
                      "archives\n"
                      "  --password-file [smtp://USER@SERVER:PORT=]FILE\n"
                      "                             the password of that mail account, when "
                      "the keyring has\n"
                      "                             none; without an account (or the systemd "
                      "credential\n"
                      "                             smtp-password): of the one account that "
                      "signs in; FILE\n"
                      "                             must be private; once for each account\n"
                      "  --metrics-listen [ADDR:]PORT\n"
                      "                             serve metrics for Prometheus at /metrics "
                      "(a bare port:\n"
                      "                             loopback only)\n"
                      "  --metrics-password-file FILE\n"
                      "                             ask scrapers for this password (user "
                      "kestrelon)\n") +
              kHostOptions + kPasswordOptions + kControlOptions + kInfoOptions};
}

// An option counts only when a whole argument equals it. --help wins when both are given, and the
// comma operator prints before returning 0.
std::optional<int> RunInfoOption(const std::vector<std::string>& args, const ProgramInfo& info,
                                 std::ostream& out) {
  const auto has = [&](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  if (has("--help")) return out << info.usage, 0;
  // The version line is the program's name, a space and the build's KESTRELON_VERSION.
  if (has("--version")) return out << info.name << ' ' << info.version << '\n', 0;
  return std::nullopt;
}

}  // namespace kestrelon
