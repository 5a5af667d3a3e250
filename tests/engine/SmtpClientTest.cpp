/*
 * Tests the SMTP client against scripted, misbehaving and real servers, and tests the mail-text
 * builder. SendOne runs one Connect, SendMail and Quit sequence on its own io_context and records
 * each step's code. The parameterised suites pair a server script or behaviour with the code each
 * step should give. For misbehaving servers they also set a wall-clock limit for the whole mail.
 * Other tests check the exact commands sent, recipient splitting, header and body formatting,
 * folding to line limits, and what a real server stores.
 */
#include "engine/SmtpClient.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <regex>

#include "engine/MailText.h"
#include "engine/Resolver.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSmtpServer;

// Marks a step that SendOne never reached; it is below every code the client gives in these tests,
// which are 0 and up.
constexpr int kNotCalled = -1;
// Only ever placed in the expected quit code, where it makes the tests skip that comparison.
constexpr int kAnyCode = -2;  // the kernel decides between two honest answers

// One wait fills all six timeouts, so a test sets every deadline with a single value; 5 s is far
// above what a correct local server needs.
SmtpOptions Options(std::uint16_t port, SmtpTimeouts::Duration wait = 5s) {
  SmtpOptions options;
  options.port = port;
  options.timeouts = {wait, wait, wait, wait, wait, wait};
  return options;
}

struct Mail {
  std::string server = "127.0.0.1";
  std::string sender = "monitor@example.com";
  std::string recipients = "ops@example.com";
  std::string subject = "Alert";
  std::string message = "Host down";
};

// A field keeps kNotCalled when SendOne skipped that step.
struct Codes {
  int connect = kNotCalled;
  int send = kNotCalled;
  int quit = kNotCalled;
};

// One mail in the order every caller uses.
Codes SendOne(const SmtpOptions& options, const Mail& mail = {},
              Resolver::Lookup lookup = Resolver::SystemLookup) {
  // A fresh io_context for each mail, so run() returns once the coroutine ends and no state
  // carries over between tests.
  asio::io_context io;
  Resolver resolver(io, std::move(lookup));
  Codes codes;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // Built inside the coroutine because it needs the coroutine's executor.
        SmtpClient client(co_await asio::this_coro::executor, resolver, options);
        codes.connect = co_await client.Connect(mail.server);
        if (codes.connect == ConnectOk)
          codes.send = co_await client.SendMail(mail.sender, mail.recipients, mail.subject,
                                                mail.message);
        // Quit is skipped only when no connection exists. A refused greeting or HELO still quits,
        // which is why GreetingRefused scripts a "221 bye" and expects quit 0.
        if (codes.connect != ConnectNoHostEntry && codes.connect != ConnectFailed)
          codes.quit = co_await client.Quit();
      },
      [](std::exception_ptr e) {
        // Rethrows a coroutine exception out of io.run(), so the test fails instead of reading the
        // default codes.
        if (e) std::rethrow_exception(e);
      });
  io.run();
  return codes;
}

const std::string kOk = "250 ok\r\n";
// Greeting, then replies to HELO, MAIL, one RCPT, DATA (354), the mail text and QUIT. The greeting
// can be swapped to test how it is framed.
std::vector<std::string> Accepting(std::string greeting = "220 mail ready\r\n") {
  return {greeting, kOk, kOk, kOk, "354 go ahead\r\n", kOk, "221 bye\r\n"};
}

struct ScriptCase {
  const char* name;
  std::vector<std::string> script;
  Codes expected;
  // Set for cases with a silent server, so the 300 ms waits make the timeout path end quickly.
  bool shortWaits = false;
};

class SmtpScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SmtpScriptTest, GivesTheCodeOfTheFailingStep) {
  const ScriptCase& c = GetParam();
  ScriptedSmtpServer server(c.script);
  const Codes codes = SendOne(Options(server.Port(), c.shortWaits ? 300ms : 5s));
  EXPECT_EQ(codes.connect, c.expected.connect);
  EXPECT_EQ(codes.send, c.expected.send);
  if (c.expected.quit != kAnyCode) {
    EXPECT_EQ(codes.quit, c.expected.quit);
  }
}

// Copies the script with the reply at one position replaced, using the positions listed below.
std::vector<std::string> With(std::vector<std::string> script, std::size_t index,
                              std::string reply) {
  script[index] = std::move(reply);
  return script;
}

// Script positions: 0 greeting, 1 HELO, 2 MAIL, 3 RCPT, 4 DATA, 5 text, 6 QUIT.
INSTANTIATE_TEST_SUITE_P(
    Replies, SmtpScriptTest,
    ::testing::Values(
        ScriptCase{"AllAccepted", Accepting(), {0, 0, 0}},
        ScriptCase{"GreetingRefused", {"554 go away\r\n", "221 bye\r\n"}, {5, kNotCalled, 0}},
        ScriptCase{"GreetingTooShort", {"22\r\n", "221 bye\r\n"}, {5, kNotCalled, 0}},
        ScriptCase{"HeloRefused", {"220 hi\r\n", "501 no\r\n", "221 bye\r\n"}, {6, kNotCalled, 0}},
        ScriptCase{"GreetingInPieces", Accepting("22|0 mail| ready\r\n"), {0, 0, 0}},
        ScriptCase{"MultiLineGreeting",
                   Accepting("220-mail.example ESMTP\r\n220-no spam\r\n220 ready\r\n"),
                   {0, 0, 0}},
        ScriptCase{"MultiLineReplyInPieces",
                   With(Accepting(), 2, "250-first|\r\n250-sec|ond\r|\n25|0 last\r\n"),
                   {0, 0, 0}},
        ScriptCase{"LastLineOfAReplyDecides",
                   {"220 hi\r\n", kOk, "250-fine\r\n550 no\r\n", "221 bye\r\n"},
                   {0, 3, 0}},
        ScriptCase{"SenderRefused", {"220 hi\r\n", kOk, "550 no\r\n", "221 bye\r\n"},
                   {0, 3, 0}},
        ScriptCase{"RecipientAnswered251",
                   {"220 hi\r\n", kOk, kOk, "251 forwarded\r\n", "221 bye\r\n"},
                   {0, 4, 0}},
        ScriptCase{"DataRefused",
                   {"220 hi\r\n", kOk, kOk, kOk, "554 no\r\n", "221 bye\r\n"},
                   {0, 5, 0}},
        ScriptCase{"MessageRefused", With(Accepting(), 5, "554 rejected\r\n"), {0, 6, 0}},
        ScriptCase{"QuitRefused", With(Accepting(), 6, "500 what\r\n"), {0, 0, 3}},
        ScriptCase{"ClosedInsteadOfGreeting", {"<close>"}, {5, kNotCalled, kAnyCode}},
        ScriptCase{"ClosedAfterMailFrom", {"220 hi\r\n", kOk, "<close>"}, {0, 3, kAnyCode}},
        ScriptCase{"SilentGreeting", {"<silent>"}, {4, kNotCalled, 2}, true},
        ScriptCase{"SilentAfterMessage", With(Accepting(), 5, "<silent>"), {0, 2, 2}, true},
        ScriptCase{"SilentQuit", With(Accepting(), 6, "<silent>"), {0, 0, 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Servers no client should wait on forever. Every wait ends at its
// deadline whatever the server sends; a reply cut short fails its step; and
// once the server has closed its side, later reads fail at once.
struct MisbehaviourCase {
  const char* name;
  test::MisbehavingServer::Behaviour behave;
  Codes expected;
  SmtpTimeouts::Duration wait;   // each wait of the client
  SmtpTimeouts::Duration limit;  // the whole mail ends before this
};

class SmtpMisbehaviourTest : public ::testing::TestWithParam<MisbehaviourCase> {};

// Times the whole SendOne, so a client that outlasts its deadlines or keeps reading an endless
// stream fails the limit.
TEST_P(SmtpMisbehaviourTest, EndsWithItsCodeWithinItsDeadline) {
  const MisbehaviourCase& c = GetParam();
  test::MisbehavingServer server(c.behave);
  const auto begin = std::chrono::steady_clock::now();
  const Codes codes = SendOne(Options(server.Port(), c.wait));
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(codes.connect, c.expected.connect);
  EXPECT_EQ(codes.send, c.expected.send);
  if (c.expected.quit != kAnyCode) {
    EXPECT_EQ(codes.quit, c.expected.quit);
  }
  EXPECT_LT(took, c.limit) << std::chrono::duration<double>(took).count() << " s";
}

using test::MisbehavingServer;
using Stop = const std::atomic<bool>&;

// Sleeps in 10 ms steps so the behaviour returns soon after stop is set, which lets the server
// thread join.
void Sleep(std::chrono::milliseconds time, Stop stop) {
  for (auto end = std::chrono::steady_clock::now() + time;
       !stop && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(10ms);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SmtpMisbehaviourTest,
    ::testing::Values(
        MisbehaviourCase{"EndlessContinuation",
                         [](int fd, Stop stop) {
                           // The reply never completes, so only the client's 1 s wait can end it;
                           // a new line must not restart that wait, or the 6 s limit fails.
                           while (!stop && MisbehavingServer::Send(fd, "220-more\r\n")) {
                           }
                         },
                         {4, kNotCalled, 2}, 1s, 6s},
        MisbehaviourCase{"MegabyteLine",
                         [](int fd, Stop) {
                           // A single line of 1 << 20 bytes before its line end; the client has to
                           // give up at its deadline rather than read all of it.
                           MisbehavingServer::Send(fd, "220 " + std::string(1 << 20, 'x') + "\r\n");
                         },
                         {4, kNotCalled, 2}, 1s, 6s},
        MisbehaviourCase{"OneByteASecond",
                         [](int fd, Stop stop) {
                           // The 11 bytes arrive one a second, about 11 s in all. Each gap is
                           // within the 1.5 s wait, so only a deadline over the whole reply ends
                           // the step before the 8 s limit.
                           for (char c : std::string("220 ready\r\n")) {
                             if (!MisbehavingServer::Send(fd, std::string(1, c))) return;
                             Sleep(1s, stop);
                           }
                         },
                         {4, kNotCalled, 2}, 1500ms, 8s},
        MisbehaviourCase{"ReplyWithoutLineEnd",
                         [](int fd, Stop) { MisbehavingServer::Send(fd, "220 ready"); },
                         {4, kNotCalled, 2}, 1s, 6s},
        MisbehaviourCase{"ClosedInMidReply",
                         [](int fd, Stop) {
                           // The stream ends in the middle of a multi-line reply. The connect step
                           // fails with 4 at once, not after its 20 s wait.
                           MisbehavingServer::Send(fd, "220-first\r\n220 sec");
                           shutdown(fd, SHUT_RDWR);
                         },
                         {4, kNotCalled, kAnyCode}, 20s, 5s},
        MisbehaviourCase{"ShuttingDownThenClosed",
                         [](int fd, Stop) {
                           // The 421 greeting is complete, so connect gives 5 as in
                           // GreetingRefused; Quit then meets a closed connection, so its code is
                           // not checked.
                           MisbehavingServer::Send(fd, "421 shutting down\r\n");
                           shutdown(fd, SHUT_RDWR);
                         },
                         {5, kNotCalled, kAnyCode}, 20s, 5s},
        MisbehaviourCase{"HalfClosedAfterGreeting",
                         [](int fd, Stop) {
                           // Only the server's write side closes. The greeting arrives, then the
                           // HELO reply finds end of stream, giving connect 6 and quit 2 without
                           // waiting out the 20 s.
                           MisbehavingServer::Send(fd, "220 hi\r\n");
                           shutdown(fd, SHUT_WR);
                         },
                         {6, kNotCalled, 2}, 20s, 5s},
        MisbehaviourCase{"FinalReplyCutBeforeItsLineEnd",
                         [](int fd, Stop stop) {
                           // Answers HELO and MAIL FROM properly, then cuts the next reply.
                           MisbehavingServer::Send(fd, "220 hi\r\n");
                           MisbehavingServer::ReadLine(fd, stop);
                           MisbehavingServer::Send(fd, "250 ok\r\n");
                           MisbehavingServer::ReadLine(fd, stop);
                           // The reply begins "250" but has no line end before end of stream; the
                           // client must fail SendMail with 2 rather than take it as accepted.
                           MisbehavingServer::Send(fd, "250 o");
                           shutdown(fd, SHUT_WR);
                         },
                         {0, 2, 2}, 20s, 5s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmtpClientTest, ConnectWithoutServerOrListener) {
  // An empty server name gives ConnectNoHostEntry. The bound but unlistened port refuses the
  // connection, which gives ConnectFailed with no Quit.
  EXPECT_EQ(SendOne(Options(test::ClosedPort()), Mail{.server = ""}).connect, ConnectNoHostEntry);
  const Codes refused = SendOne(Options(test::ClosedPort()));
  EXPECT_EQ(refused.connect, ConnectFailed);
  EXPECT_EQ(refused.quit, kNotCalled);
}

TEST(SmtpClientTest, ServerNamesAndNumericFormsReachTheServer) {
  // "localhost" and the short numeric form "127.1" go through the system lookup and must reach the
  // loopback listener.
  for (const char* name : {"localhost", "127.1", "127.0.0.1"}) {
    ScriptedSmtpServer server(Accepting());
    Mail mail;
    mail.server = name;
    EXPECT_EQ(SendOne(Options(server.Port()), mail).send, SendMailOk) << name;
  }
  // The same dialogue with the server listening on ::1.
  ScriptedSmtpServer overIpv6(Accepting(), AF_INET6);
  Mail mail;
  mail.server = "::1";
  EXPECT_EQ(SendOne(Options(overIpv6.Port()), mail).send, SendMailOk) << "an IPv6 server";
}

TEST(SmtpClientTest, DialogueForThreeRecipients) {
  // Nine replies: greeting, HELO, MAIL, three RCPT, 354, the text and QUIT.
  ScriptedSmtpServer server({"220 hi\r\n", kOk, kOk, kOk, kOk, kOk, "354 go\r\n", kOk,
                             "221 bye\r\n"});
  Mail mail;
  // Semicolons, commas and blanks all separate recipients.
  mail.recipients = "a@x.test;b@y.test, c@z.test";
  ASSERT_EQ(SendOne(Options(server.Port()), mail).send, SendMailOk);

  const auto received = server.Received();
  // Six commands, then the mail text as one entry, then QUIT.
  ASSERT_EQ(received.size(), 8u);
  const std::vector<std::string> commands(received.begin(), received.begin() + 6);
  EXPECT_EQ(commands, (std::vector<std::string>{"HELO localhost\r\n",
                                                "MAIL FROM:monitor@example.com\r\n",
                                                "RCPT TO:a@x.test\r\n", "RCPT TO:b@y.test\r\n",
                                                "RCPT TO:c@z.test\r\n", "DATA\r\n"}));
  // rfind at 0 tests for a prefix: the text opens with a To header listing every recipient, comma
  // separated, then Subject.
  EXPECT_EQ(received[6].rfind("To:a@x.test, b@y.test, c@z.test\r\nSubject:Alert\r\n", 0), 0u);
  EXPECT_EQ(received[7], "QUIT\r\n");
}

TEST(SmtpClientTest, OnlySeparatorsGiveNoRecipient) {
  // With no recipient, no RCPT is sent, so the reply at position 3 answers DATA and its 554 gives
  // SendMailDataRefused.
  ScriptedSmtpServer server({"220 hi\r\n", kOk, kOk, "554 no valid recipients\r\n", "221 bye\r\n"});
  Mail mail;
  mail.recipients = " ,; ;,";
  EXPECT_EQ(SendOne(Options(server.Port()), mail).send, SendMailDataRefused);
  const auto received = server.Received();
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(received[2], "DATA\r\n");
}

TEST(SmtpClientTest, LineBreaksNeverStartAnotherCommand) {
  ScriptedSmtpServer server(Accepting());
  Mail mail;
  // Each CR and LF becomes a blank, so CRLF gives two blanks and the text stays inside its own
  // command line or header.
  mail.sender = "a@x.test\r\nRCPT TO:victim@y.test";
  mail.subject = "one\r\nBcc: victim@y.test";
  ASSERT_EQ(SendOne(Options(server.Port()), mail).send, SendMailOk);
  const auto received = server.Received();
  EXPECT_EQ(received[1], "MAIL FROM:a@x.test  RCPT TO:victim@y.test\r\n");
  EXPECT_NE(received[4].find("Subject:one  Bcc: victim@y.test\r\n"), std::string::npos);
}

TEST(MailTextTest, SplitsRecipients) {
  using V = std::vector<std::string>;
  // Runs of separators produce no empty entries, and an input of only separators gives none at
  // all.
  EXPECT_EQ(SmtpClient::SplitRecipients("a;b, c  d,,;e"), (V{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(SmtpClient::SplitRecipients(";, "), V{});
  EXPECT_EQ(SmtpClient::SplitRecipients(""), V{});
}

TEST(MailTextTest, BodyLinesEndInCrLfAndLeadingDotsAreDoubled) {
  struct Case {
    const char* message;
    const char* body;
  };
  const Case cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\r\nb\rc", "a\r\nb\r\nc"},
      {".start\n.\nmid.dle\n..two", "..start\r\n..\r\nmid.dle\r\n...two"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string text = BuildMailText("s@x", {"r@y"}, "S", c.message);
    // The body starts after the blank line that ends the headers. Each body must end with CRLF, an
    // empty line and the lone-dot line, even an empty one.
    const std::size_t begin = text.find("\r\n\r\n") + 4;
    EXPECT_EQ(text.substr(begin), std::string(c.body) + "\r\n\r\n.\r\n") << c.message;
  }
}

TEST(MailTextTest, Headers) {
  const std::string text = BuildMailText("s@x.test", {"a@y.test", "b@y.test"}, "Down", "x");
  // The Date header is matched by its shape only, since its value depends on the clock.
  const std::regex headers(
      "To:a@y.test, b@y.test\r\nSubject:Down\r\nFrom: s@x.test\r\n"
      "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} "
      "[0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n[\\s\\S]*");
  EXPECT_TRUE(std::regex_match(text, headers)) << text;
}

TEST(MailTextTest, EncodesSubjectsThatAreNotPlainAscii) {
  EXPECT_EQ(EncodeHeaderText("Host down"), "Host down");
  // Plain ASCII passes unchanged; other text becomes a UTF-8 base64 encoded word.
  EXPECT_EQ(EncodeHeaderText("St\xC3\xB6rung"), "=?UTF-8?B?U3TDtnJ1bmc=?=");
  // 30 two-byte letters: 60 bytes, folded into two words without cutting one.
  std::string umlauts;
  // 30 letters make 60 bytes. The test expects exactly one fold, at most 75 characters in, with
  // both parts starting their own encoded word.
  for (int i = 0; i < 30; ++i) umlauts += "\xC3\xBC";
  const std::string encoded = EncodeHeaderText(umlauts);
  const std::size_t fold = encoded.find("\r\n ");
  ASSERT_NE(fold, std::string::npos);
  EXPECT_LE(fold, 75u);
  EXPECT_EQ(encoded.substr(0, 10), "=?UTF-8?B?");
  EXPECT_EQ(encoded.find("\r\n ", fold + 1), std::string::npos);
  EXPECT_EQ(encoded.substr(fold + 3, 10), "=?UTF-8?B?");
}

TEST(SmtpRealServerTest, StoredMailHasHeadersBodyAndDots) {
  test::TempDir dir;
  test::RealSmtpServer server(dir.Path());
  // Port 0 means the server process never reported a port, so the test stops and shows Problem.
  ASSERT_NE(server.Port(), 0) << server.Problem();
  Mail mail;
  mail.recipients = "a@example.com; b@example.com";
  mail.subject = "Kestrelon Alert Notification";
  // ".hidden line" and "." are dot-stuffed on the wire. The stored data must show them with single
  // dots, so the client doubled them and the server took one away.
  mail.message = "first line\n.hidden line\n.\nlast line";
  const Codes codes = SendOne(Options(server.Port()), mail);
  ASSERT_EQ(codes.connect, 0);
  ASSERT_EQ(codes.send, 0);
  EXPECT_EQ(codes.quit, 0);

  const auto stored = server.WaitForMail(1);
  EXPECT_EQ(stored.from, "monitor@example.com");
  EXPECT_EQ(stored.to, (std::vector<std::string>{"a@example.com", "b@example.com"}));
  EXPECT_EQ(stored.data.rfind("To:a@example.com, b@example.com\r\n"
                              "Subject:Kestrelon Alert Notification\r\n"
                              "From: monitor@example.com\r\n",
                              0),
            0u);
  EXPECT_NE(stored.data.find("\r\n\r\nfirst line\r\n.hidden line\r\n.\r\nlast line\r\n"),
            std::string::npos)
      << stored.data;
  // No LF may appear anywhere in the stored data without a CR before it.
  EXPECT_EQ(std::regex_search(stored.data, std::regex("[^\r]\n")), false) << "bare LF";
}

}  // namespace
}  // namespace kestrelon

namespace kestrelon {
namespace {

// Splits on CRLF. A final CRLF adds no empty entry, but an empty line inside the text does:
// "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find("\r\n", begin), text.size());
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

// Words(3) is "word0 word1 word2", which gives the folding blanks to break at.
std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " word" : "word") + std::to_string(i);
  return text;
}

TEST(MailTextTest, NoLineExceeds998Characters) {
  // A 1200-character run with no blank, so folding cannot break it at a blank.
  const std::string longRun(1200, 'x');
  const std::string bodyLine = "." + std::string(1199, 'b');
  const std::string text = BuildMailText(longRun + "@example.com", {Words(150), longRun},
                                         Words(200), "short\n" + bodyLine + "\nend");
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 998u) << line.substr(0, 40);
  // The body line is broken, not cut, its leading dot doubled.
  EXPECT_NE(text.find("\r\n\r\nshort\r\n.." + std::string(996, 'b') + "\r\n" +
                      std::string(203, 'b') + "\r\nend\r\n"),
            std::string::npos);
}

// Fields that leave the folding no good place: runs without blanks around the
// lengths where the last cut piece fills a line, blank runs longer than a
// line, and a run of UTF-8 continuation bytes that is no character at all.
TEST(MailTextTest, AwkwardFieldsKeepEveryLineWithinTheLimitAndNeverBlank) {
  std::vector<std::string> fields;
  for (std::size_t length : {997u, 998u, 1994u, 1995u, 2991u, 2992u, 4000u})
    fields.push_back(std::string(length, 's'));
  for (std::size_t blanks : {998u, 1100u, 3000u})
    fields.push_back("a" + std::string(blanks, ' ') + "b");
  // A lead byte followed only by continuation bytes, so a cut can find no character boundary here;
  // the lines must still stay within 998.
  fields.push_back("caf\xC3" + std::string(1500, '\x8C'));
  for (const std::string& field : fields) {
    for (MailStyle style : {MailStyle::Classic, MailStyle::Modern}) {
      const std::string text = BuildMailText(field, {field}, field, "y", style);
      const std::vector<std::string> lines = Lines(text);
      // Stops at the first empty line, the one that ends the headers, so only header lines are
      // checked.
      for (std::size_t i = 0; i < lines.size() && !lines[i].empty(); ++i) {
        EXPECT_LE(lines[i].size(), 998u) << field.size() << ": " << lines[i].substr(0, 40);
        EXPECT_NE(lines[i].find_first_not_of(" \t"), std::string::npos) << field.size();
      }
    }
  }
}

TEST(MailTextTest, FoldedHeadersUnfoldToTheirText) {
  for (const std::string& subject : {Words(200), std::string("short one")}) {
    // Removing every CRLF must restore the exact header, so folding only inserts CRLF before an
    // existing blank.
    const std::string folded = FoldHeader("Subject:" + subject);
    for (const std::string& line : Lines(folded)) EXPECT_LE(line.size(), 78u) << line;
    std::string unfolded = folded;
    for (std::size_t at; (at = unfolded.find("\r\n")) != std::string::npos;) unfolded.erase(at, 2);
    EXPECT_EQ(unfolded, "Subject:" + subject);
  }
}

// What a mail reader shows is what the user wrote, whatever its letters and
// length, and the server takes every line of it.
TEST(SmtpRealServerTest, SubjectsArriveAsWrittenAndLongLinesAreTaken) {
  test::TempDir dir;
  test::RealSmtpServer server(dir.Path());
  ASSERT_NE(server.Port(), 0) << server.Problem();
  // A non-ASCII subject, a 150-word subject, and 1200 characters with no blank.
  const std::string subjects[] = {
      "St\xC3\xB6rung: caf\xC3\xA9 \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC down",
      Words(150),
      std::string(1200, 'x'),
  };
  int n = 0;
  for (const std::string& subject : subjects) {
    Mail mail;
    mail.subject = subject;
    mail.message = "before\n" + std::string(1200, 'm') + "\nafter";
    const Codes codes = SendOne(Options(server.Port()), mail);
    ASSERT_EQ(codes.send, SendMailOk) << subject.substr(0, 20);
    // The server stores mails numbered from 1 in arrival order, so n counts the mails across the
    // loop.
    const auto stored = server.WaitForMail(++n);
    EXPECT_EQ(stored.subject, subject);
    // Every byte from the start up to the first blank line must have its high bit clear.
    EXPECT_FALSE(std::any_of(stored.data.begin(), stored.data.begin() + stored.data.find("\r\n\r\n"),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        << "headers are 7-bit";
    // The 1200-character body line has no leading dot, so it arrives broken after 998 characters
    // into 998 and 202.
    EXPECT_NE(stored.data.find(std::string(998, 'm') + "\r\n" + std::string(202, 'm')),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kestrelon
