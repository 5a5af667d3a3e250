/*
 * Drives SendTestEmail against scripted SMTP servers, a closed port, a cancelling view, a name
 * server that never answers and a real mail sink, and checks the messages, focus changes and
 * progress steps a dialog would get. Each test builds a RecordingView or a subclass, hands it to
 * SendTestEmail with a TestEmail and SmtpOptions, then compares the recorded events and steps with
 * the expected lists. Scripted servers also return the commands they received, so the tests can
 * check whether QUIT was sent. Options sets every timeout to 2 s so failures end quickly. The
 * lookup test reruns this program as a child in namespaces of its own.
 */
#include "engine/SendTestEmail.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/FrameServices.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSmtpServer;

// Records what the dialog would show and focus; runs the network steps on
// another thread as a dialog does.
class RecordingView : public TestEmailView {
 public:
  void ShowMessage(const std::string& text, unsigned style) override {
    // Only MB_ICONINFORMATION counts as info; any other style is recorded as an error, so the
    // expected strings carry only these two prefixes.
    events.push_back((style == MB_ICONINFORMATION ? "info: " : "error: ") + text);
  }
  void FocusField(EmailField field) override {
    // Indexed by the EmailField value, so the names must follow that enum's order; only the first
    // three fields are named here.
    static const char* kNames[] = {"server", "sender", "recipient"};
    events.push_back(std::string("focus: ") + kNames[static_cast<int>(field)]);
  }
  void ShowProgress(const std::string& step) override { steps.push_back(step); }
  // Runs the work on a thread and joins it at once, so SendTestEmail returns only after the step
  // has finished. The cancel callback is never called.
  void RunNetworkStep(const std::function<void()>& work, const std::function<void()>&) override {
    std::thread(work).join();
  }

  std::vector<std::string> events;
  std::vector<std::string> steps;
};

// All six timeouts are 2 s, so a silent server fails within seconds; the "within 2 s" causes
// expected below come from this value.
SmtpOptions Options(std::uint16_t port) {
  SmtpOptions options;
  options.port = port;
  options.timeouts = {2s, 2s, 2s, 2s, 2s, 2s};
  return options;
}

// Server, sender and recipient, with empty subject and text; the real-server test checks that
// these empty fields get the test texts.
TestEmail Mail() { return {"127.0.0.1", "monitor@example.com", "ops@example.com", "", ""}; }

const std::string kOk = "250 ok\r\n";
const std::string kConnectError = "error: Error occurred during connect to the SMTP server!";
const std::string kSendError = "error: Error occurred during send e-mail!";
const std::string kQuitError = "error: Error occurred during disconnect from SMTP Server!";
const std::string kArrives =
    "info: The test e-mail will appear in the inbox of the specified recipient.";

// One scripted exchange: the replies the server sends in order, the view events expected, and
// whether QUIT is the last command the server receives.
struct Case {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> events;
  bool quitSent;
};

class SendTestEmailTest : public ::testing::TestWithParam<Case> {};

TEST_P(SendTestEmailTest, ShowsItsMessagesAndFocusesTheFieldAtFault) {
  const Case& c = GetParam();
  ScriptedSmtpServer server(c.script);
  RecordingView view;
  SendTestEmail(view, Mail(), Options(server.Port()));
  EXPECT_EQ(view.events, c.events);
  const auto received = server.Received();
  // QUIT is expected in every case, even after a refused greeting, so the client must still end
  // the session once it is connected.
  EXPECT_EQ(!received.empty() && received.back() == "QUIT\r\n", c.quitSent);
}

// Replies are consumed in order: greeting, hello, sender, recipient, 354 for DATA, end of message,
// then the QUIT reply. In SenderRefused, for example, the 550 is the third reply. A refused DATA
// focuses no field. A refused QUIT adds kQuitError after any earlier message, including the
// success text.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SendTestEmailTest,
    ::testing::Values(
        Case{"Sent", {"220 hi\r\n", kOk, kOk, kOk, "354 go\r\n", kOk, "221 bye\r\n"},
             {kArrives}, true},
        Case{"GreetingRefused", {"554 no\r\n", "221 bye\r\n"},
             {kConnectError, "focus: server"}, true},
        Case{"GreetingRefusedAndQuitToo", {"554 no\r\n", "500 no\r\n"},
             {kConnectError, "focus: server", kQuitError}, true},
        Case{"SenderRefused", {"220 hi\r\n", kOk, "550 no\r\n", "221 bye\r\n"},
             {kSendError, "focus: sender"}, true},
        Case{"RecipientRefused", {"220 hi\r\n", kOk, kOk, "550 no\r\n", "221 bye\r\n"},
             {kSendError, "focus: recipient"}, true},
        Case{"DataRefused", {"220 hi\r\n", kOk, kOk, kOk, "554 no\r\n", "221 bye\r\n"},
             {kSendError}, true},
        Case{"QuitRefused", {"220 hi\r\n", kOk, kOk, kOk, "354 go\r\n", kOk, "500 no\r\n"},
             {kArrives, kQuitError}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendTestEmailRefusedTest, NoListenerNoQuit) {
  RecordingView view;
  const std::uint16_t closed = test::ClosedPort();
  SendTestEmail(view, Mail(), Options(closed));
  EXPECT_EQ(view.events, (std::vector<std::string>{
                             kConnectError + "\n\n127.0.0.1 (port " + std::to_string(closed) +
                                 ") refused the connection.",
                             "focus: server"}));
}

// Each failed connect adds its cause to kConnectError after a blank line. The first progress step
// is shown even when that step fails.
TEST(SendTestEmailCauseTest, AFailedConnectNamesItsCauseAndEachStepIsShownWhileItRuns) {
  ScriptedSmtpServer silent({"<silent>"});
  ScriptedSmtpServer closing({"<close>"});
  // A lookup that never finds an address, so the name error comes without asking a name server;
  // port 25 is never dialled.
  const auto noName = [](const std::string&, int) { return std::optional<asio::ip::address>(); };
  struct Case {
    const char* name;
    TestEmail mail;
    std::uint16_t port;
    Resolver::Lookup lookup;
    std::string cause;
  };
  // The "no answer" cause quotes the 2-s timeout set by Options. Any other timeout would change
  // the text.
  const Case cases[] = {
      {"name not found", {"mail.example.invalid", "a@example.com", "b@example.com", "", ""}, 25,
       noName, "The name mail.example.invalid was not found."},
      {"no answer", Mail(), silent.Port(), Resolver::SystemLookup,
       "127.0.0.1 did not answer within 2 s after connecting."},
      {"closed", Mail(), closing.Port(), Resolver::SystemLookup, "127.0.0.1 closed the connection."},
  };
  for (const Case& c : cases) {
    RecordingView view;
    SendTestEmail(view, c.mail, Options(c.port), c.lookup);
    ASSERT_FALSE(view.events.empty()) << c.name;
    EXPECT_EQ(view.events.front(), kConnectError + "\n\n" + c.cause) << c.name;
    EXPECT_EQ(view.steps.front(), "Connecting to " + c.mail.server + "...") << c.name;
  }

  // A full exchange shows exactly these three steps, in this order.
  ScriptedSmtpServer sent({"220 hi\r\n", kOk, kOk, kOk, "354 go\r\n", kOk, "221 bye\r\n"});
  RecordingView view;
  SendTestEmail(view, Mail(), Options(sent.Port()));
  EXPECT_EQ(view.steps, (std::vector<std::string>{"Connecting to 127.0.0.1...", "Sending the test e-mail...",
                                                  "Closing the connection..."}));
}

// Presses Cancel a moment into the step, as a user would while the progress
// shows; any moment of the server's 30-s silence gives the same.
class CancellingView : public RecordingView {
 public:
  // The work runs on its own thread while this thread waits 200 ms and then calls cancel. The
  // cancel must make the work return, or the join would wait out the 30-s timeouts.
  void RunNetworkStep(const std::function<void()>& work, const std::function<void()>& cancel) override {
    std::thread worker(work);
    std::this_thread::sleep_for(200ms);
    cancel();
    worker.join();
  }
};

TEST(SendTestEmailCancelTest, CancelEndsTheWaitForAServerThatNeverAnswersWithoutAMessage) {
  ScriptedSmtpServer silent({"<silent>"});
  CancellingView view;
  SmtpOptions patient = Options(silent.Port());
  // With 30-s timeouts only the cancel, not a timeout, can end the wait within the test's run.
  patient.timeouts = {30s, 30s, 30s, 30s, 30s, 30s};
  SendTestEmail(view, Mail(), patient);
  EXPECT_EQ(view.events, std::vector<std::string>{}) << "a cancelled test tells nothing";
  EXPECT_EQ(view.steps, std::vector<std::string>{"Connecting to 127.0.0.1..."});
}

// In a child with a network and file system view of its own: a name server
// on 127.0.0.1 that takes every query and never answers, named by a
// resolv.conf that lets each query wait 30 s. The Test's server name goes
// there; the Test must end at its own 2-s deadline. 0: it did; 77: no such
// child could be made (not root).
int TestWithUnansweredNameServer(const std::filesystem::path& folder) {
  // New mount and network namespaces for this process only. Without root, unshare fails and 77
  // reports the test as skipped.
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return 77;
  const auto resolvConf = folder / "resolv.conf";
  // timeout:30 attempts:1 makes the resolver wait 30 s for a single query, far beyond the Test's
  // 2-s connect deadline.
  std::ofstream(resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
  // Making / recursively private first keeps the bind mount over /etc/resolv.conf from reaching
  // the parent's mounts. The loopback link starts down in a new network namespace, so it has to be
  // brought up.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
      std::system("ip link set lo up") != 0)
    return 77;
  // A UDP socket bound to port 53 on loopback; it receives queries but never reads or answers
  // them, so each lookup waits.
  const int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 77;

  RecordingView view;
  TestEmail mail = Mail();
  mail.server = "mail.unanswered.test";
  SmtpOptions options = Options(25);
  // The connect deadline also bounds the name lookup; the expected text quotes its 2 s.
  options.timeouts.connect = 2s;
  const auto begin = std::chrono::steady_clock::now();
  SendTestEmail(view, mail, options);
  const auto took = std::chrono::steady_clock::now() - begin;
  const bool reported =
      view.events == std::vector<std::string>{
                         kConnectError + "\n\nThe name mail.unanswered.test was not resolved within 2 s.",
                         "focus: server"};
  // The 10-s bound allows slack over the 2-s deadline and still stays well below the 30-s resolver
  // wait.
  return reported && took < 10s ? 0 : 1;
}

// The namespaces need a process of their own, and a forked copy of this
// threaded program may not start threads: the child is this program again,
// running only this test, told by the environment that it is the child.
constexpr char kLookupChildFolder[] = "KESTRELON_LOOKUP_CHILD_FOLDER";

TEST(SendTestEmailLookupTest, UnansweredNameServerHoldsTheTestNoLongerThanItsDeadline) {
  // In the child, run the namespace test and leave at once with its exit code, skipping gtest's
  // own exit.
  if (const char* folder = std::getenv(kLookupChildFolder))
    _exit(TestWithUnansweredNameServer(folder));
  test::TempDir dir;
  // The folder variable goes first, followed by this process's whole environment, so the child
  // finds it with getenv.
  std::vector<std::string> environment{std::string(kLookupChildFolder) + "=" + dir.Path().string()};
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // /proc/self/exe starts this same binary, and the filter limits the child to this test.
  char self[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=SendTestEmailLookupTest.*";
  char* argv[] = {self, filter, nullptr};
  // The child calls execve right after fork and starts no threads before it. Exit code 127 marks a
  // failed execve.
  const pid_t child = fork();
  if (child == 0) {
    execve(self, argv, envp.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 77 is the child's code for not being able to build its namespaces.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "needs root for its own namespaces";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SendTestEmailRealServerTest, EmptySubjectAndTextGetTheTestTexts) {
  test::TempDir dir;
  test::RealSmtpServer server(dir.Path());
  ASSERT_NE(server.Port(), 0) << server.Problem();
  RecordingView view;
  const TestEmail mail = Mail();
  SendTestEmail(view, mail, Options(server.Port()));
  EXPECT_EQ(view.events, std::vector<std::string>{kArrives});

  const auto stored = server.WaitForMail(1);
  EXPECT_EQ(stored.to, std::vector<std::string>{"ops@example.com"});
  EXPECT_NE(stored.data.find("\r\nSubject:Kestrelon Test E-mail\r\n"), std::string::npos);
  EXPECT_NE(stored.data.find("\r\n\r\nThis is an e-mail sent automatically by Kestrelon while "
                             "testing the settings for e-mail alert notification.\r\n"),
            std::string::npos)
      << stored.data;
  // The test texts appear only in the sent mail; the TestEmail passed in keeps its empty subject.
  EXPECT_TRUE(mail.subject.empty());
}

}  // namespace
}  // namespace kestrelon
