// Mail over TLS to a real mail server with certificates the test makes.
#include <gtest/gtest.h>
#include <openssl/conf.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "engine/MailText.h"
#include "engine/Resolver.h"
#include "engine/SendTestEmail.h"
#include "engine/SmtpClient.h"
#include "tests/engine/SmtpOneMail.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// One row of the table at the foot of the suite: how the real server listens and which certificate
// it shows, what the client asks for, and the connect result and first problem line the client
// must report.
struct TlsCase {
  const char* name;
  const char* listen;       // "--tls" or "--starttls"
  const char* certificate;  // the server's, by name
  int security;
  const char* pinned;  // a certificate by name, or none
  // The connect result expected; any value other than ConnectOk ends the test once the problem
  // text has been checked.
  int connect;
  const char* problem;  // the first line the user reads, when refused
};

// Each TlsCase runs as its own test, named by its name field through the generator lambda at the
// end of INSTANTIATE_TEST_SUITE_P.
class SmtpTlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(SmtpTlsTest, DeliversOnlyToTheServerItCanTrust) {
  const TlsCase& c = GetParam();
  test::TempDir dir;
  test::Certificates certificates(dir.Path());
  // Once made, the certificates also set SSL_CERT_FILE to the test authority, so the client trusts
  // that authority alone and the self-signed certificate fails unless it is pinned.
  ASSERT_TRUE(certificates.Made()) << "openssl could not make the test certificates";
  const std::string cert = c.certificate;
  // The server presents <certificate>.pem with its matching key, in the listen mode of the case.
  test::RealSmtpServer server(dir.Path(), 0,
                              {c.listen, certificates.Path(cert + ".pem"),
                               certificates.Path(cert + ".key")});
  // A port of 0 after construction means the server did not come up, and its Problem() says why.
  ASSERT_NE(server.Port(), 0) << server.Problem();

  SmtpOptions options;
  options.port = server.Port();
  options.timeouts = {10s, 10s, 10s, 10s, 10s, 10s};
  options.security = c.security;
  // A non-empty pinned name sets the fingerprint openssl prints for that certificate; in
  // PinnedIsAnother the pin is self's while the server shows server's, so the pin must refuse a
  // chain the authority alone would accept.
  if (*c.pinned) options.pinnedFingerprint = certificates.Fingerprint(c.pinned);
  // Non-ASCII UTF-8 bytes and a second line that opens with a dot, so delivery has to encode to 7
  // bits and carry a leading dot through SMTP's data phase intact.
  const std::string message = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 host down\n.second line";
  const test::MailOutcome outcome = test::SendOneMail("localhost", options, message);
  EXPECT_EQ(outcome.connect, c.connect) << outcome.problem;
  if (c.connect != ConnectOk) {
    // Only the first line of the problem is compared; later lines may carry details such as the
    // fingerprint checked below.
    EXPECT_EQ(outcome.problem.substr(0, outcome.problem.find('\n')), c.problem);
    if (c.connect == ConnectTlsFailed) {
      // The refusal names the fingerprint of the certificate the server actually showed (cert),
      // not the pinned one, which is the value a pin for this server would need.
      EXPECT_NE(outcome.problem.find("SHA-256 fingerprint: " + certificates.Fingerprint(cert)),
                std::string::npos)
          << outcome.problem;
    }
    return;
  }
  // ASSERT rather than EXPECT, because the checks that follow read the delivered mail.
  ASSERT_EQ(outcome.send, SendMailOk);
  EXPECT_EQ(outcome.quit, QuitOk);
  const auto mail = server.WaitForMail(1);
  EXPECT_EQ(mail.from, "monitor@example.com");
  EXPECT_EQ(mail.subject, "Gr\xC3\xBC\xC3\x9F" "e");
  std::string body = mail.body;
  // Each erase drops only the '\r' of a CRLF, turning the wire's line ends back into '\n'; the
  // server's body ends with one more line end, hence the "\n" appended in the comparison.
  for (std::size_t at; (at = body.find("\r\n")) != std::string::npos;) body.erase(at, 1);
  EXPECT_EQ(body, message + "\n");
  EXPECT_NE(mail.data.find("\r\nMessage-ID: <"), std::string::npos) << mail.data;
  EXPECT_NE(mail.data.find("\r\nContent-Transfer-Encoding: quoted-printable\r\n"),
            std::string::npos);
  // No byte at or above 0x80 anywhere in the raw data, headers included, although both the subject
  // and the body came from non-ASCII text.
  EXPECT_FALSE(std::any_of(mail.data.begin(), mail.data.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
      << "7-bit all through";
}

// Three cases succeed: one per listen mode, plus a self-signed certificate let through by its pin.
// Four are refused, each with its own first line: untrusted issuer, wrong name, expiry and a pin
// that does not match.
INSTANTIATE_TEST_SUITE_P(
    Servers, SmtpTlsTest,
    ::testing::Values(
        TlsCase{"StartTls", "--starttls", "server", SecurityStartTls, "", ConnectOk, ""},
        TlsCase{"TlsFromTheStart", "--tls", "server", SecurityTls, "", ConnectOk, ""},
        TlsCase{"SelfSigned", "--tls", "self", SecurityTls, "", ConnectTlsFailed,
                "The certificate of the SMTP server is not trusted!"},
        TlsCase{"SelfSignedPinned", "--tls", "self", SecurityTls, "self", ConnectOk, ""},
        TlsCase{"OtherName", "--starttls", "elsewhere", SecurityStartTls, "", ConnectTlsFailed,
                "The certificate of the SMTP server does not match its name!"},
        TlsCase{"Expired", "--tls", "expired", SecurityTls, "", ConnectTlsFailed,
                "The certificate of the SMTP server has expired!"},
        TlsCase{"PinnedIsAnother", "--tls", "server", SecurityTls, "self", ConnectTlsFailed,
                "The certificate of the SMTP server is not the one trusted for it!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers the offer to trust a certificate as told, and records what it
// showed.
class TrustingView : public TestEmailView {
 public:
  explicit TrustingView(bool trust) : trust_(trust) {}
  void ShowMessage(const std::string& text, unsigned) override { events.push_back(text); }
  void FocusField(EmailField) override { events.push_back("focus"); }
  // Records the offer as its problem's first line, keeps the fingerprint, then answers with the
  // choice fixed at construction.
  bool OfferToTrust(const std::string& problem, const std::string& fingerprint) override {
    events.push_back("offer: " + problem.substr(0, problem.find('\n')));
    offered = fingerprint;
    return trust_;
  }
  // In call order: shown messages, "focus" for each field focus, and "offer: " lines.
  std::vector<std::string> events;
  std::string offered;

 private:
  bool trust_;
};

// For a self-signed server the view is offered the server's fingerprint. A no ends with a field
// focus and no mail; a yes leads, within the same SendTestEmail call, to the success message and a
// delivered mail, with no second offer.
TEST(SendTestEmailTlsTest, ACertificateTheUserTrustsIsTriedAtOnce) {
  for (bool trust : {false, true}) {
    test::TempDir dir;
    test::Certificates certificates(dir.Path());
    ASSERT_TRUE(certificates.Made());
    test::RealSmtpServer server(dir.Path(), 0,
                                {"--tls", certificates.Path("self.pem"),
                                 certificates.Path("self.key")});
    ASSERT_NE(server.Port(), 0) << server.Problem();
    SmtpOptions options;
    options.port = server.Port();
    options.timeouts = {10s, 10s, 10s, 10s, 10s, 10s};
    options.security = SecurityTls;
    TrustingView view(trust);
    SendTestEmail(view, {"localhost", "monitor@example.com", "ops@example.com", "", ""}, options);
    const std::string offer = "offer: The certificate of the SMTP server is not trusted!";
    EXPECT_EQ(view.offered, certificates.Fingerprint("self"));
    if (trust) {
      EXPECT_EQ(view.events,
                (std::vector<std::string>{
                    offer, "The test e-mail will appear in the inbox of the specified recipient."}));
      EXPECT_EQ(server.WaitForMail(1).from, "monitor@example.com");
    } else {
      EXPECT_EQ(view.events, (std::vector<std::string>{offer, "focus"}));
    }
  }
}

// A server given as an IPv6 address is checked against the addresses its
// certificate names, as an IPv4 one is.
TEST(SmtpTlsAddressTest, AnIpv6ServerIsCheckedByItsAddress) {
  test::TempDir dir;
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made());
  // The server certificate names IP ::1 among its addresses and elsewhere names only
  // DNS:mail.example, so with the same ::1 target one must connect and the other must be refused
  // for its name.
  for (const char* name : {"server", "elsewhere"}) {
    test::RealSmtpServer server(dir.Path(), 0,
                                {"--tls", certificates.Path(std::string(name) + ".pem"),
                                 certificates.Path(std::string(name) + ".key"), "--listen", "::1"});
    ASSERT_NE(server.Port(), 0) << server.Problem();
    SmtpOptions options = SmtpOptions::Waiting({10s, 10s, 10s, 10s, 10s, 10s});
    options.port = server.Port();
    options.security = SecurityTls;
    // The host is the literal address, so only the certificate's IP entries can match it.
    const test::MailOutcome outcome = test::SendOneMail("::1", options, "x");
    if (std::string(name) == "server") {
      EXPECT_EQ(outcome.connect, ConnectOk) << outcome.problem;
    } else {
      EXPECT_EQ(outcome.problem.substr(0, outcome.problem.find('\n')),
                "The certificate of the SMTP server does not match its name!");
    }
  }
}

// A system OpenSSL configuration that allows protocols before TLS 1.2 (the
// security level 0 some distributions and admins set), for the life of the
// object: this process and the servers it starts read it.
class LaxSystemTls {
 public:
  // Writes a config whose system default allows TLS 1.0 at security level 0, points OPENSSL_CONF
  // at it for processes started later, and loads it into this process directly as well.
  explicit LaxSystemTls(const std::filesystem::path& dir) : path_(dir / "openssl.cnf") {
    std::ofstream(path_) << "openssl_conf = lax\n[lax]\nssl_conf = ssl\n[ssl]\n"
                            "system_default = tls\n[tls]\nMinProtocol = TLSv1\n"
                            "CipherString = DEFAULT@SECLEVEL=0\n";
    // The previous value, if any, is kept so the destructor can put it back.
    if (const char* old = std::getenv("OPENSSL_CONF")) old_ = old;
    setenv("OPENSSL_CONF", path_.c_str(), 1);
    CONF_modules_load_file(path_.c_str(), nullptr, 0);
  }
  // Restores or removes OPENSSL_CONF, then unloads the lax modules and loads the default
  // configuration file again (null file name), so later tests in the process see ordinary TLS
  // settings.
  ~LaxSystemTls() {
    if (old_) setenv("OPENSSL_CONF", old_->c_str(), 1);
    else unsetenv("OPENSSL_CONF");
    CONF_modules_unload(1);
    CONF_modules_load_file(nullptr, nullptr, 0);
  }
  // Whether a context made now would allow TLS 1.1.
  static bool InForce() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // A fresh client context takes the system default, so both conditions together show the lax
    // file is what OpenSSL uses now.
    const bool lax = SSL_CTX_get_security_level(context) == 0 &&
                     SSL_CTX_get_min_proto_version(context) < TLS1_2_VERSION;
    SSL_CTX_free(context);
    return lax;
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

// A mail server of long ago: TLS 1.1 at most, from the first byte or after
// STARTTLS, with the old ciphers that needs; it greets once a handshake holds.
void ServeOldTls(int client, const std::atomic<bool>& stop, bool startTls,
                 const test::Certificates& certificates) {
  using Server = test::MisbehavingServer;
  // For STARTTLS, plays the plain-text part first: greeting, an EHLO reply offering STARTTLS, then
  // the go-ahead. Any failed send or empty read abandons the session before TLS.
  if (startTls && !(Server::Send(client, "220 old.example\r\n") &&
                    !Server::ReadLine(client, stop).empty() &&
                    Server::Send(client, "250-old.example\r\n250 STARTTLS\r\n") &&
                    !Server::ReadLine(client, stop).empty() &&
                    Server::Send(client, "220 go ahead\r\n")))
    return;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // Security level 0 and a ceiling of TLS 1.1, so this server can complete a handshake only below
  // TLS 1.2.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION);
  SSL_CTX_use_certificate_chain_file(context, certificates.Path("server.pem").c_str());
  SSL_CTX_use_PrivateKey_file(context, certificates.Path("server.key").c_str(), SSL_FILETYPE_PEM);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, client);
  // 17 is the byte length of the greeting, which is sent only once a handshake has succeeded.
  if (SSL_accept(ssl) == 1) SSL_write(ssl, "220 old.example\r\n", 17);
  SSL_free(ssl);
  SSL_CTX_free(context);
}

TEST(SmtpTlsVersionTest, AServerOfTls11IsRefusedWhateverTheSystemAllows) {
  test::TempDir dir;
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made());
  // Lowers the system default for this process and the servers it starts, so a refusal cannot come
  // from system settings and must come from the client's own floor.
  const LaxSystemTls lax(dir.Path());
  ASSERT_TRUE(LaxSystemTls::InForce()) << "the test's openssl.cnf did not take";
  // Both modes, TLS from the first byte and TLS after STARTTLS, must give the same refusal and the
  // same first line.
  for (const int security : {SecurityTls, SecurityStartTls}) {
    test::MisbehavingServer server([&](int client, const std::atomic<bool>& stop) {
      ServeOldTls(client, stop, security == SecurityStartTls, certificates);
    });
    SmtpOptions options = SmtpOptions::Waiting({10s, 10s, 10s, 10s, 10s, 10s});
    options.port = server.Port();
    options.security = security;
    const test::MailOutcome outcome = test::SendOneMail("localhost", options, "x");
    EXPECT_EQ(outcome.connect, ConnectTlsFailed) << security << ": " << outcome.problem;
    EXPECT_EQ(outcome.problem.substr(0, outcome.problem.find('\n')),
              "The SMTP server does not speak TLS 1.2 or newer, which Kestrelon requires!")
        << security << ": " << outcome.problem;
  }
}

TEST(SmtpStartTlsTest, ServerWithoutStartTlsGetsNothingButQuit) {
  // The EHLO reply lacks STARTTLS, so the only command that may follow is QUIT.
  test::ScriptedSmtpServer server({"220 hi\r\n", "250-mail.example\r\n250 8BITMIME\r\n",
                                   "221 bye\r\n"});
  SmtpOptions options;
  options.port = server.Port();
  options.timeouts = {5s, 5s, 5s, 5s, 5s, 5s};
  options.security = SecurityStartTls;
  const test::MailOutcome outcome = test::SendOneMail("127.0.0.1", options, "x");
  EXPECT_EQ(outcome.connect, ConnectNoStartTls);
  EXPECT_EQ(outcome.problem, kSmtpNoStartTls);
  EXPECT_EQ(outcome.quit, QuitOk);
  // Exactly EHLO and QUIT arrive: no MAIL FROM or any other command goes over the unencrypted
  // connection.
  EXPECT_EQ(server.Received(),
            (std::vector<std::string>{"EHLO " + MailHostName() + "\r\n", "QUIT\r\n"}));
}

// A pinned fingerprint may be pasted as a tool prints it.
TEST(NormalFingerprintTest, TakesTheFormsToolsPrint) {
  // The same 32 bytes, 0x00 to 0x1f, as colon-separated uppercase hex; the normal form is the bare
  // lowercase hex below.
  const std::string colons =
      "00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D:"
      "1E:1F";
  const std::string hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  // A base64 spelling that the loop requires to normalize to the same hex, both without and with a
  // trailing '='.
  const std::string base64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
  for (const std::string& pasted :
       {colons, hex, "sha256 Fingerprint=" + colons, "SHA256 Fingerprint=" + colons,
        " SHA256 Fingerprint = " + colons + " ", "SHA256:" + colons, "SHA256:" + base64,
        "SHA256:" + base64 + "=", "sha256: " + base64})
    EXPECT_EQ(NormalFingerprint(pasted), hex) << pasted;
  // Near misses must not normalize to the hex: base64 missing its first character, the colon form
  // missing its first byte, and a prefix with nothing after it.
  for (const std::string& other :
       {"SHA256:" + base64.substr(1), "SHA256:" + colons.substr(3), std::string("SHA256:")})
    EXPECT_NE(NormalFingerprint(other), hex) << other;
}

// Bytes after STARTTLS's go-ahead came before the encryption, from anyone on
// the way: one message says so, and nothing more goes over the connection.
TEST(SmtpStartTlsTest, WordsBeforeTheEncryptionAreReportedAsTampering) {
  // The go-ahead and an extra "250 injected" reply come in one script step, so bytes are already
  // waiting before any handshake could start.
  test::ScriptedSmtpServer server({"220 hi\r\n", "250-mail.example\r\n250 STARTTLS\r\n",
                                   "220 go ahead\r\n250 injected\r\n", "221 bye\r\n"});
  SmtpOptions options = SmtpOptions::Waiting({5s, 5s, 5s, 5s, 5s, 5s});
  options.port = server.Port();
  options.security = SecurityStartTls;
  TrustingView view(false);
  SendTestEmail(view, {"127.0.0.1", "monitor@example.com", "ops@example.com", "", ""}, options);
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"The SMTP server sent more than its go-ahead to STARTTLS "
                                      "before the encryption began: someone on the way may be "
                                      "tampering with the connection, so it was closed and "
                                      "nothing was sent!",
                                      "focus"}));
  // No QUIT follows STARTTLS: the connection is closed with nothing else sent.
  EXPECT_EQ(server.Received(),
            (std::vector<std::string>{"EHLO " + MailHostName() + "\r\n", "STARTTLS\r\n"}));
}

TEST(MailTextTest, QuotedPrintableKeepsLinesShortAndNeverStartsOneWithADot) {
  // 200 copies of byte 0xC3 each encode as a three-character escape, 600 characters that must be
  // broken into soft lines. Then come a line opening with a dot, a line with a trailing space, and
  // a lone '='.
  const std::string text = std::string(200, '\xC3') + "\n. dot\ntrailing \n=";
  const std::string encoded = QuotedPrintable(text);
  std::size_t begin = 0;
  while (begin < encoded.size()) {
    // The last line has no CRLF: find gives npos and min clamps end to the size.
    const std::size_t end = std::min(encoded.find("\r\n", begin), encoded.size());
    // 76 characters is the quoted-printable line limit.
    EXPECT_LE(end - begin, 76u);
    EXPECT_NE(encoded[begin], '.');
    // Past the final line this overshoots the size, which ends the loop.
    begin = end + 2;
  }
  // '.' as =2E at a line start, the trailing space as =20 before the line break, '=' as =3D, and
  // each '\n' as CRLF.
  EXPECT_NE(encoded.find("\r\n=2E dot\r\ntrailing=20\r\n=3D"), std::string::npos) << encoded;
}

}  // namespace
}  // namespace kestrelon
