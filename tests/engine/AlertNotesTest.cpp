// What the operator reads of alerts (raised, delivered, failed and why), and
// the hosts file's labels in the alert texts.
#include <gtest/gtest.h>

#include "tests/engine/AlertsFixture.h"
#include "tests/engine/KeptNotes.h"
#include "tests/engine/SmtpTestServers.h"

namespace kestrelon {
namespace {

// Points the engine's note sink at a KeptNotes so each test can read, in order, the operator notes
// that alerts write.
class AlertNotesTest : public AlertsTest {
 protected:
  void SetUp() override {
    AlertsTest::SetUp();
    // Notes reach kept_ only through this pointer, so it must be set before any check runs.
    context_.notes = &kept_;
  }
  test::KeptNotes kept_;
};

TEST_F(AlertNotesTest, EachAlertRaisedAndHowItWentIsANote) {
  test::RealSmtpServer server(dir_.Path());
  ASSERT_NE(server.Port(), 0) << server.Problem();
  Configure([&](HostRecord& h) {
    h.port = 8080;
    // Both kinds fire at the first failure, so their notes interleave as raised, raised, then
    // outcomes.
    h.emailAlert = h.fileAlert = 1;
    h.email = {"127.0.0.1", "monitor@example.com", "a@example.com", "", "", {1, 1, 1}};
    h.email.serverPort = server.Port();
    // A program that does not exist, together with fileStarts = false below, makes the file alert
    // report the execution error.
    h.file = {"/nonexistent/program", "", "", 0, {1, 1, 1}};
  });
  frame_.fileStarts = false;
  Fail(ServiceFailed);
  // Waits until the server holds the mail before the notes are read.
  server.WaitForMail(1);

  struct Expected {
    const char* message;
    NotePriority priority;
    const char* alert;
    const char* outcome;
  };
  // All raised first, then each outcome in the order they were sent.
  const Expected expected[] = {
      {"server1 [port 8080]: email alert raised", NotePriority::Warning, "email", "raised"},
      {"server1 [port 8080]: file alert raised", NotePriority::Warning, "file", "raised"},
      {"server1 [port 8080]: email alert delivered", NotePriority::Notice, "email", "delivered"},
      {"server1 [port 8080]: file alert failed: Error occurred during file execution!",
       NotePriority::Error, "file", "failed"},
  };
  // Two kinds give four notes: one raised and one outcome each.
  ASSERT_EQ(kept_.notes.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const OperatorNote& note = kept_.notes[k];
    EXPECT_EQ(note.message, expected[k].message);
    EXPECT_EQ(note.priority, expected[k].priority) << note.message;
    // Every note carries the host name, the status text of the ServiceFailed result, and
    // ALERT/OUTCOME fields naming the kind and how it went.
    EXPECT_EQ(note.host, "server1");
    EXPECT_EQ(note.status, "Service failed");
    EXPECT_EQ(note.fields, (std::vector<std::pair<std::string, std::string>>{
                               {"ALERT", expected[k].alert}, {"OUTCOME", expected[k].outcome}}));
  }
}

TEST_F(AlertNotesTest, AMailTheServerRefusesSaysWhy) {
  Configure([&](HostRecord& h) {
    h.emailAlert = 1;
    h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
  });
  // Nothing listens on this port, so the connect fails and the reason is quoted in the note.
  smtp_.port = test::ClosedPort();
  Fail();
  // The first note is "raised"; the failure and its reason are the second.
  ASSERT_EQ(kept_.notes.size(), 2u);
  EXPECT_EQ(kept_.notes[1].message,
            "server1: email alert failed: Error occurred during connect to the SMTP server!");
  EXPECT_EQ(kept_.notes[1].priority, NotePriority::Error);
}

// A server that took the mail and then refused QUIT delivered it: the user
// still gets the box, the operator reads "delivered".
TEST_F(AlertNotesTest, AMailAcceptedBeforeARefusedQuitIsDelivered) {
  // Replies to greeting, EHLO, MAIL, RCPT, DATA and the message body are all accepted; only QUIT
  // gets 500.
  test::ScriptedSmtpServer server({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                                   "354 go\r\n", "250 queued\r\n", "500 no\r\n"});
  Configure([&](HostRecord& h) {
    h.emailAlert = 1;
    h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
    h.email.serverPort = server.Port();
  });
  Fail();
  ASSERT_EQ(kept_.notes.size(), 2u);
  EXPECT_EQ(kept_.notes[1].message, "server1: email alert delivered");
  EXPECT_EQ(kept_.notes[1].priority, NotePriority::Notice);
  EXPECT_EQ(frame_.boxes.size(), 1u) << "the disconnect error box as before";
}

// A started program is all the file kind can tell; kinds that cannot fail
// are told raised and nothing after.
TEST_F(AlertNotesTest, AFileStartedAndAnAudibleAlertAreToldAsTheyWent) {
  // /bin/true with the frame's default fileStarts of true reports "started"; the audible kind gets
  // no outcome note.
  Configure([&](HostRecord& h) {
    h.audibleAlert = h.fileAlert = 1;
    h.audible.audibleSchedule = {1, 1, 1};
    h.file = {"/bin/true", "", "", 0, {1, 1, 1}};
  });
  Fail();
  std::vector<std::string> messages;
  for (const OperatorNote& note : kept_.notes) messages.push_back(note.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"server1: audible alert raised",
                                                "server1: file alert raised",
                                                "server1: file alert started"}));
}

// The notice sent when the host is back goes as it went, told apart from
// the alert by NOTICE=recovery.
TEST_F(AlertNotesTest, ARecoveryNoticeThatFailsSaysWhy) {
  test::RealSmtpServer server(dir_.Path());
  ASSERT_NE(server.Port(), 0) << server.Problem();
  Configure([&](HostRecord& h) {
    h.emailAlert = 1;
    h.email = {"127.0.0.1", "a@x.test", "b@y.test", "", "", {1, 1, 1}};
    h.email.serverPort = server.Port();
    h.recovery.notifyRecovery = 1;
  });
  Fail();
  server.WaitForMail(1);
  // Drops the notes of the first outage so only the recovery notice's note is left.
  kept_.notes.clear();
  // Moves the mail server to a closed port so the recovery mail fails to connect.
  Configure([&](HostRecord& h) { h.email.serverPort = test::ClosedPort(); });
  Good();
  ASSERT_EQ(kept_.notes.size(), 1u);
  const OperatorNote& note = kept_.notes[0];
  EXPECT_EQ(note.message,
            "server1: email recovery notice failed: Error occurred during connect to the SMTP "
            "server!");
  EXPECT_EQ(note.priority, NotePriority::Error);
  // Status comes from the good result Alive, not from the earlier failure.
  EXPECT_EQ(note.status, "Host is alive");
  EXPECT_EQ(note.fields, (std::vector<std::pair<std::string, std::string>>{
                             {"ALERT", "email"}, {"OUTCOME", "failed"}, {"NOTICE", "recovery"}}));
}

TEST_F(AlertNotesTest, LabelsFillTheirPlaceholdersInTheTextsTyped) {
  test::RealSmtpServer server(dir_.Path());
  ASSERT_NE(server.Port(), 0) << server.Problem();
  Configure([&](HostRecord& h) {
    // {rack} is not a label, so it stays as typed in the body, while {site} is filled each time it
    // appears.
    h.labels = {{"site", "branch-3"}, {"role", "core"}};
    h.emailAlert = h.messageAlert = 1;
    h.email = {"127.0.0.1", "monitor@example.com", "a@example.com", "{site} down",
               "The {role} router of {site} ({rack}) is down", {1, 1, 1}};
    h.email.serverPort = server.Port();
    h.messageBox.text = "{site}/{role}: {site}";
    h.messageBox.messageSchedule = {1, 1, 1};
  });
  Fail();
  const auto mail = server.WaitForMail(1);
  EXPECT_EQ(mail.subject, "branch-3 down");
  EXPECT_EQ(mail.body.rfind("The core router of branch-3 ({rack}) is down", 0), 0u) << mail.body;
  ASSERT_EQ(frame_.boxes.size(), 1u);
  EXPECT_EQ(frame_.boxes[0].text, "branch-3/core: branch-3");
  // The caption keeps the host name and the alert number; labels touch only the texts the user
  // typed.
  EXPECT_EQ(frame_.boxes[0].caption, "Kestrelon - server1 - Alert Notification #1");
}

}  // namespace
}  // namespace kestrelon
