/*
 * Drives the alert engine through a fixture that records each user-interface request as a text
 * event and exposes alert counters, with scripted or real SMTP servers on loopback standing in for
 * mail. Each test edits host 0 with Configure, reports one failed check with Fail, then drains the
 * recorded events with frame_.Take and compares them and the counters. The tests pin down which
 * failures fire under a schedule, the order and texts of the four alert kinds, and how mail and
 * file failures are reported. They also check that a cancelled or moved check leaves the interface
 * and counters alone.
 */
#include "engine/Alerts.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <asio/co_spawn.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <optional>
#include <cstddef>
#include <future>
#include <mutex>

#include "model/HostStore.h"
#include "tests/engine/AlertsFixture.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// One schedule row: the schedule as {firstAfter, every, alerts}, how many failures to report, and
// the failure numbers expected to fire.
struct ScheduleCase {
  AlertSchedule schedule;
  std::uint32_t failures;
  std::vector<std::uint32_t> firing;
};

// Traced: {3, 2, 100} fires at failure 3 and every 2nd after it, so 3, 5, 7 within 8; {2, 3, 3}
// stops after three alerts at 8 although 12 failures come; an every of 0 fires once at 2; an
// alerts of 0 never fires.
TEST_F(AlertsTest, ScheduleDecidesWhichFailuresAlert) {
  const ScheduleCase cases[] = {
      {{1, 1, 3}, 10, {1, 2, 3}},
      {{3, 2, 100}, 8, {3, 5, 7}},
      {{2, 3, 3}, 12, {2, 5, 8}},
      {{5, 10, 100}, 26, {5, 15, 25}},
      {{2, 0, 5}, 6, {2}},  // a hand-edited "every" of 0
      {{1, 1, 0}, 3, {}},
  };
  for (const ScheduleCase& c : cases) {
    Configure([&](HostRecord& h) {
      // Starts from the fixture's fresh host so the previous row's settings and counters do not
      // carry over.
      h = Host();
      h.audibleAlert = 1;
      h.audible.audibleSchedule = c.schedule;
    });
    std::vector<std::uint32_t> firing;
    for (std::uint32_t n = 1; n <= c.failures; ++n) {
      Fail();
      // Take drains the events, so a non-empty result means this very failure raised the alert.
      if (!frame_.Take().empty()) firing.push_back(n);
    }
    EXPECT_EQ(firing, c.firing) << c.schedule.firstAfter << "/" << c.schedule.every << "/"
                                << c.schedule.alerts;
    // The failure count grows with every failure, while only the firing ones add to the audible
    // count.
    EXPECT_EQ(Counters().failures, c.failures);
    EXPECT_EQ(Counters().audibleAlertsGiven, c.firing.size());
  }
}

TEST_F(AlertsTest, EditStartsCountingAgain) {
  Configure([](HostRecord& h) {
    h.messageAlert = 1;
    h.messageBox.messageSchedule = {1, 1, 1};
  });
  Fail();
  Fail();
  // Only the first of the two failures fires, since {1, 1, 1} allows a single alert.
  EXPECT_EQ(frame_.Take().size(), 1u);
  // Clearing the counters starts the schedule again: without it the spent one-alert limit would
  // keep the next failure silent and the caption would not be back at #1.
  Configure([](HostRecord& h) { h.ResetCounters(); });
  Fail();
  EXPECT_EQ(frame_.Take().size(), 1u);
  EXPECT_EQ(frame_.boxes.back().caption, "Kestrelon - server1 - Alert Notification #1");
}

TEST_F(AlertsTest, AllFourKindsInOrderThenNothing) {
  // Seven replies cover greeting, HELO, MAIL, RCPT, DATA, the message and QUIT.
  test::ScriptedSmtpServer server(
      {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n",
       "221 bye\r\n"});
  smtp_.port = server.Port();
  Configure([](HostRecord& h) {
    h.audibleAlert = h.emailAlert = h.fileAlert = h.messageAlert = 1;
    h.audible.audibleSchedule = h.email.emailSchedule = h.file.fileSchedule =
        h.messageBox.messageSchedule = {1, 1, 1};
    h.email = {"127.0.0.1", "monitor@example.com", "ops@example.com", "", "", {1, 1, 1}};
    h.file = {"/usr/bin/logger", "down", "/tmp", 2, {1, 1, 1}};
  });
  Fail();
  const auto events = frame_.Take();
  // A mail sent without trouble leaves no event, so three remain, in the order sound, file,
  // message box.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "beep");
  EXPECT_EQ(events[1], "file /usr/bin/logger | down | /tmp | 2");
  EXPECT_EQ(events[2].rfind("box ", 0), 0u);
  const auto received = server.Received();
  ASSERT_EQ(received.size(), 6u);  // HELO .. QUIT: the mail came between
  EXPECT_NE(received[4].find("Subject:Kestrelon Alert Notification\r\n"), std::string::npos);
  EXPECT_EQ(Counts(), (std::vector<std::uint32_t>{1, 1, 1, 1, 1, 0}));

  // Only the first count, the failure count, moves now; each kind has already given its one alert.
  Fail();
  EXPECT_TRUE(frame_.Take().empty());
  EXPECT_EQ(Counts(), (std::vector<std::uint32_t>{2, 1, 1, 1, 1, 0}));
}

// The expectations tie settings to the box: the first field picks the icon (0 error with OK, 2
// warning, 3 information), a third field of 1 adds topmost, the timeout is the fifth field in
// seconds (5 gives 5000 ms, 600 gives 600000 ms) but 0 when the fourth is set, and a non-empty
// second field replaces the standard text.
TEST_F(AlertsTest, MessageTextsCaptionsAndStyles) {
  struct Case {
    int result;
    int port;
    MessageSettings settings;
    std::string caption;
    std::string text;
    unsigned style;
    unsigned timeoutMs;
  };
  const std::string standard =
      "This is a message sent automatically by Kestrelon while verifying the network "
      "connectivity.\n\nTime: 12/12/26 21:00:00\nHost: server1\n";
  // A port of 0 leaves out both the caption's port part and the Port line; own text replaces the
  // body, yet the caption still names the port.
  const Case cases[] = {
      {NoAnswer, 0, {0, "", 0, 1, 5, {1, 1, 9}}, "Kestrelon - server1 - Alert Notification #1",
       standard + "Status: No answer from host", MB_OK | MB_ICONERROR, 0},
      {ServiceFailed, 80, {2, "", 1, 0, 5, {1, 1, 9}},
       "Kestrelon - server1 [port 80] - Alert Notification #1",
       standard + "Port: 80\nStatus: Service failed", MB_ICONWARNING | MB_TOPMOST, 5000},
      {NoAnswer, 443, {3, "Own text", 0, 0, 600, {1, 1, 9}},
       "Kestrelon - server1 [port 443] - Alert Notification #1", "Own text",
       MB_ICONINFORMATION, 600000},
  };
  for (const Case& c : cases) {
    Configure([&](HostRecord& h) {
      h = Host();
      h.port = c.port;
      h.messageAlert = 1;
      h.messageBox = c.settings;
    });
    // Cleared so that index 0 below is this case's box.
    frame_.boxes.clear();
    Fail(c.result);
    ASSERT_EQ(frame_.boxes.size(), 1u);
    const MessageBoxRequest& box = frame_.boxes[0];
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.style, c.style);
    EXPECT_EQ(box.timeoutMs, c.timeoutMs);
    // A timed box also names OK as its default button and carries the countdown line.
    if (c.timeoutMs != 0) {
      EXPECT_EQ(box.defaultButton, IDOK);
      EXPECT_EQ(box.countdownFormat, "\n\nThis message box will be closed in %d seconds...");
    }
    EXPECT_EQ(Counters().messageAlertsGiven, 1u);
  }
}

TEST_F(AlertsTest, SecondMessageIsNumberTwo) {
  Configure([](HostRecord& h) {
    h.messageAlert = 1;
    // Up to five alerts, every failure, so both failures fire and the second caption counts #2.
    h.messageBox.messageSchedule = {1, 1, 5};
  });
  Fail();
  Fail();
  ASSERT_EQ(frame_.boxes.size(), 2u);
  EXPECT_EQ(frame_.boxes[1].caption, "Kestrelon - server1 - Alert Notification #2");
}

TEST_F(AlertsTest, SoundOnceOrLooping) {
  for (int loop : {0, 1}) {
    Configure([&](HostRecord& h) {
      h = Host();
      h.audibleAlert = 1;
      h.audible = {1, "/sounds/alarm.wav", loop, {1, 1, 1}};
    });
    // Reset so the looping case must set the flag itself and the once case must leave it false.
    soundPlaying_ = false;
    Fail();
    const std::vector<std::string> once = {"wav /sounds/alarm.wav once"};
    const std::vector<std::string> looping = {"wav /sounds/alarm.wav loop",
                                              "post " + std::to_string(WM_SOUND_PLAYING)};
    // Looping adds a WM_SOUND_PLAYING post after starting the sound; playing once posts nothing.
    EXPECT_EQ(frame_.Take(), loop ? looping : once);
    EXPECT_EQ(soundPlaying_.load(), loop == 1);
  }
}

TEST_F(AlertsTest, FileThatCannotStartIsReportedAndCounted) {
  Configure([](HostRecord& h) {
    h.fileAlert = 1;
    h.file = {"/nonexistent/program", "", "", 0, {1, 1, 1}};
  });
  // Makes the frame report that the program did not start.
  frame_.fileStarts = false;
  Fail();
  // The failed start is followed by an error box, and the alert still counts as given.
  EXPECT_EQ(frame_.Take(), (std::vector<std::string>{"file /nonexistent/program |  |  | 0",
                                                     "box Error occurred during file execution!"}));
  EXPECT_EQ(frame_.boxes[0].style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(Counters().fileAlertsGiven, 1u);
}

// The program learns what happened from its environment; the outage's
// start stays that of its first failure.
TEST_F(AlertsTest, FileAlertTellsTheProgramWhatHappened) {
  Configure([](HostRecord& h) {
    h.verify = 1;
    h.port = 443;
    h.protocol = Udp;
    h.description = "Front \"door\"\nsecond line";
    h.fileAlert = 1;
    // Two alerts allowed, so both failures run the program.
    h.file = {"/bin/true", "", "", 0, {1, 1, 2}};
  });
  Fail(ServiceFailed);
  Fail(NoAnswer);
  using Environment = std::vector<std::pair<std::string, std::string>>;
  ASSERT_EQ(frame_.files.size(), 2u);
  // With verify set the port and protocol are filled in; the description goes through raw, quote
  // and newline included.
  EXPECT_EQ(frame_.files[0].environment, (Environment{
      {"KESTRELON_HOST", "server1"}, {"KESTRELON_PORT", "443"}, {"KESTRELON_PROTOCOL", "UDP"},
      {"KESTRELON_DESCRIPTION", "Front \"door\"\nsecond line"},
      {"KESTRELON_STATUS", "Service failed"}, {"KESTRELON_EVENT", "down"},
      {"KESTRELON_SINCE", "12/12/26 21:00:00"}}));
  // Index 4, the status, takes the second failure's result, while index 6, the outage start, stays
  // that of the first.
  EXPECT_EQ(frame_.files[1].environment[4].second, "No answer from host");
  EXPECT_EQ(frame_.files[1].environment[6].second, "12/12/26 21:00:00");
}

// Every mail outcome is reported before the file alert starts, and still
// lets the file and message alerts follow.
struct MailCase {
  const char* name;
  std::vector<std::string> script;  // empty: nobody listens
  std::vector<std::string> messages;
};

TEST_F(AlertsTest, MailFailuresAreReportedAndCounted) {
  const std::string ok = "250 ok\r\n";
  // Greeting refused: the client still sends QUIT, whose 500 adds the disconnect error. Sender
  // refused: QUIT gets 221, so only the send error. Silent after DATA: both the DATA reply and the
  // QUIT wait time out.
  const MailCase cases[] = {
      {"refused", {}, {"Error occurred during connect to the SMTP server!"}},
      {"greeting and quit refused",
       {"554 no\r\n", "500 no\r\n"},
       {"Error occurred during connect to the SMTP server!",
        "Error occurred during disconnect from SMTP Server!"}},
      {"sender refused",
       {"220 hi\r\n", ok, "550 no\r\n", "221 bye\r\n"},
       {"Error occurred during send e-mail!"}},
      {"silent after DATA", {"220 hi\r\n", ok, ok, ok, "<silent>"},
       {"Error occurred during send e-mail!",
        "Error occurred during disconnect from SMTP Server!"}},
  };
  // Short waits so the silent server's time-outs end quickly.
  smtp_.timeouts = {300ms, 300ms, 300ms, 300ms, 300ms, 300ms};
  for (const MailCase& c : cases) {
    std::optional<test::ScriptedSmtpServer> server;
    if (!c.script.empty()) server.emplace(c.script);
    // No script means nothing listens, so the connection is refused.
    smtp_.port = server ? server->Port() : test::ClosedPort();
    Configure([](HostRecord& h) {
      h = Host();
      h.emailAlert = h.fileAlert = h.messageAlert = 1;
      h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
      h.file = {"/bin/true", "", "", 0, {1, 1, 1}};
      h.messageBox.messageSchedule = {1, 1, 1};
    });
    Fail();
    std::vector<std::string> expected;
    for (const std::string& m : c.messages) expected.push_back("box " + m);
    expected.push_back("file /bin/true |  |  | 0");
    auto events = frame_.Take();
    // One more than expected: the message box alert comes last and its text is not checked here.
    ASSERT_EQ(events.size(), expected.size() + 1) << c.name;
    events.pop_back();  // the message alert
    EXPECT_EQ(events, expected) << c.name;
    // Even a failed mail counts as an e-mail alert given.
    EXPECT_EQ(Counters().emailAlertsGiven, 1u) << c.name;
    EXPECT_EQ(Counters().fileAlertsGiven, 1u) << c.name;
    EXPECT_EQ(Counters().messageAlertsGiven, 1u) << c.name;
  }
}

// Runs f in a child process in which no IPv4 socket can be created, and
// returns what f returned.
std::string WithoutIpv4Sockets(const std::function<std::string()>& f) {
  // Carries the child's result back to the parent.
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // For socket() with family AF_INET the filter returns EMFILE; the jump offsets send every
    // other call, and sockets of other families, to the final allow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EMFILE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // No-new-privileges must be set before an unprivileged process may install a seccomp filter;
    // if either step fails the child exits 1 and the parent reports "child failed".
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(1);
    // f runs in the forked copy, so whatever it changes stays there; only the returned text
    // reaches the parent.
    const std::string result = f();
    const ssize_t written = write(out[1], result.data(), result.size());
    // _exit skips the exit handlers of the forked copy; a short write counts as failure.
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  // Closing the parent's write end lets read see end of file once the child's end closes.
  close(out[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The text is returned only if the child exited normally with 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

TEST_F(AlertsTest, NoSocketForTheMailIsReportedAndNotCounted) {
  Configure([](HostRecord& h) {
    h.emailAlert = h.fileAlert = 1;
    h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
    h.file = {"/bin/true", "", "", 0, {1, 1, 1}};
  });
  // Fail and the fixture reads run inside the child, the only place IPv4 sockets are blocked, and
  // the text carries the outcome out.
  const std::string outcome = WithoutIpv4Sockets([this] {
    Fail();
    std::string text;
    for (const std::string& event : frame_.Take()) text += event + "\n";
    return text + "e-mail " + std::to_string(Counters().emailAlertsGiven) + ", file " +
           std::to_string(Counters().fileAlertsGiven);
  });
  // The socket error is shown, the file alert still follows, and the e-mail alert is not counted.
  EXPECT_EQ(outcome,
            "box Unable to create the socket!\nfile /bin/true |  |  | 0\ne-mail 0, file 1");
}

TEST_F(AlertsTest, CountersStayWithTheirHost) {
  Configure([](HostRecord& h) {
    h.audibleAlert = 1;
    h.audible.audibleSchedule = {1, 1, 1};
  });
  // The alert works on this copy of the host as it was.
  const HostRecord snapshot = hosts_.Get(0);
  Configure([](HostRecord& h) { h = Host("another"); });  // removed, the gap closed
  asio::io_context io;
  Resolver resolver(io);
  asio::co_spawn(io, RaiseAlerts(context_, resolver, 0, snapshot, NoAnswer, kEndTime, smtp_),
                 asio::detached);
  io.run();
  // Another host now sits at index 0 and its counters stay zero: the alert's counts are not
  // written to whatever host took the old place.
  EXPECT_EQ(Counters(), AlertCounters{});
}

TEST_F(AlertsTest, CancelledCheckAsksNothingMoreOfTheUserInterface) {
  // The server never answers, so the mail waits until cancelled.
  test::ScriptedSmtpServer server({"<silent>"});
  smtp_.port = server.Port();
  Configure([](HostRecord& h) {
    h.emailAlert = h.messageAlert = 1;
    h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
    h.messageBox.messageSchedule = {1, 1, 1};
  });
  const HostRecord snapshot = hosts_.Get(0);
  asio::io_context io;
  Resolver resolver(io);
  asio::cancellation_signal cancel;
  std::exception_ptr ended;
  asio::co_spawn(io, RaiseAlerts(context_, resolver, 0, snapshot, NoAnswer, kEndTime, smtp_),
                 asio::bind_cancellation_slot(cancel.slot(),
                                              [&](std::exception_ptr e) { ended = e; }));
  asio::steady_timer shutdown(io, 100ms);
  // Terminal cancellation after 100 ms, while the mail is still waiting.
  shutdown.async_wait([&](std::error_code) { cancel.emit(asio::cancellation_type::terminal); });
  io.run();
  // After cancellation no error box and no message alert is asked for.
  EXPECT_TRUE(frame_.Take().empty());
  // ended holds the exception the cancelled coroutine finished with.
  EXPECT_TRUE(ended);
  EXPECT_EQ(Counters().emailAlertsGiven, 0u);
}

// Shutdown while the mail server's name is being looked up: the alert ends
// at once, shows nothing, and the look-up is left behind to finish alone.
TEST_F(AlertsTest, ShutdownLeavesAStuckMailServerLookupBehind) {
  Configure([](HostRecord& h) {
    h.emailAlert = 1;
    h.email = {"mail.unanswered.test", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
  });
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  const HostRecord snapshot = hosts_.Get(0);
  asio::io_context io;
  // The look-up blocks until released and then finds nothing, like a name server that never
  // answers.
  Resolver resolver(io, [released](const std::string&, int) -> std::optional<Resolver::Address> {
    released.wait();
    return std::nullopt;
  });
  asio::cancellation_signal cancel;
  std::exception_ptr ended;
  asio::co_spawn(io, RaiseAlerts(context_, resolver, 0, snapshot, NoAnswer, kEndTime, smtp_),
                 asio::bind_cancellation_slot(cancel.slot(),
                                              [&](std::exception_ptr e) { ended = e; }));
  asio::steady_timer shutdown(io, 100ms);
  shutdown.async_wait([&](std::error_code) { cancel.emit(asio::cancellation_type::terminal); });
  io.run();
  // Only after io.run has returned is the blocked look-up released, so it finishes with the alert
  // already gone.
  resolver.Stop();
  release->set_value();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(frame_.Take().empty()) << "no connect error after the deadline";
  // The unfinished mail is not counted.
  EXPECT_EQ(Counters().emailAlertsGiven, 0u);
}

// A store written before mail could be encrypted: the alert speaks the first
// version's plain SMTP, byte for byte.
TEST_F(AlertsTest, AnOlderStoreSendsThePlainExchange) {
  // Only these keys are written; nothing in them concerns encryption or a server port.
  MemoryProfile store;
  const std::pair<const char*, const char*> keys[] = {
      {"Host 1 Name", "server1"},           {"Host 1 E-mail Alert", "1"},
      {"Host 1 Server", "127.0.0.1"},       {"Host 1 Sender", "monitor@example.com"},
      {"Host 1 Recipient", "ops@example.com"}, {"Host 1 E-mail First After Failures", "1"},
      {"Host 1 E-mail Every Failures", "1"}, {"Host 1 E-mail Alerts", "1"},
  };
  store.WriteInt("Options", "Host Number", 1);
  for (const auto& [key, value] : keys) store.WriteString("Options", key, value);
  LoadHostTable(store, hosts_);
  test::ScriptedSmtpServer server({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                                   "354 go\r\n", "250 ok\r\n", "221 bye\r\n"});
  smtp_.port = server.Port();  // the store's own would be 25
  Fail();
  EXPECT_TRUE(frame_.Take().empty());
  auto received = server.Received();
  ASSERT_EQ(received.size(), 6u);
  const std::string text = received[4];
  // Cut at the Date header, whose value changes with each run, so the rest compares byte for byte.
  received[4] = text.substr(0, text.find("Date: "));
  // Exactly six commands: HELO localhost, addresses without angle brackets, and nothing else
  // between the greeting and the mail.
  EXPECT_EQ(received, (std::vector<std::string>{
                          "HELO localhost\r\n", "MAIL FROM:monitor@example.com\r\n",
                          "RCPT TO:ops@example.com\r\n", "DATA\r\n",
                          "To:ops@example.com\r\nSubject:Kestrelon Alert Notification\r\n"
                          "From: monitor@example.com\r\n",
                          "QUIT\r\n"}));
  EXPECT_NE(text.find("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
                      "This is an e-mail sent automatically by Kestrelon"),
            std::string::npos)
      << text;
  // No Message-ID header in this exchange.
  EXPECT_EQ(text.find("Message-ID"), std::string::npos);
}

TEST_F(AlertsTest, AlertMailReachesARealServerOnTheHostsPort) {
  test::RealSmtpServer server(dir_.Path());
  // A port of 0 means the real server did not start; Problem says why.
  ASSERT_NE(server.Port(), 0) << server.Problem();
  Configure([&](HostRecord& h) {
    h.port = 8080;
    h.emailAlert = 1;
    h.email = {"127.0.0.1", "monitor@example.com", "a@example.com,b@example.com", "", "",
               {1, 1, 1}};
    // The server port comes from the host's mail settings, not from smtp_.
    h.email.serverPort = server.Port();
  });
  Fail(ServiceFailed);
  EXPECT_TRUE(frame_.Take().empty());
  const auto mail = server.WaitForMail(1);
  EXPECT_EQ(mail.from, "monitor@example.com");
  // The comma-separated recipients become two envelope recipients, and the To header joins them
  // with comma and space.
  EXPECT_EQ(mail.to, (std::vector<std::string>{"a@example.com", "b@example.com"}));
  EXPECT_EQ(mail.data.rfind("To:a@example.com, b@example.com\r\n"
                            "Subject:Kestrelon Alert Notification\r\n",
                            0),
            0u);
  // The body uses CRLF line ends and includes the host's port 8080, shown because the result is a
  // service failure.
  EXPECT_NE(mail.data.find("\r\n\r\nThis is an e-mail sent automatically by Kestrelon while "
                           "verifying the network connectivity.\r\n\r\n"
                           "Time: 12/12/26 21:00:00\r\nHost: server1\r\nPort: 8080\r\n"
                           "Status: Service failed\r\n"),
            std::string::npos)
      << mail.data;
}

}  // namespace
}  // namespace kestrelon
