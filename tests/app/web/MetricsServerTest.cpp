#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/web/MetricsServer.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using test::HttpGet;

// The old endpoint stops in the background, within a few seconds.
bool Stops(int port) {
  for (int i = 0; i < 100 && !HttpGet(port).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return HttpGet(port).empty();
}

// Whether it went, with why not in why.
bool Ok(const Result<void>& result, std::string& why) {
  why = result.Error();
  return static_cast<bool>(result);
}

bool Serves(int port) {
  return HttpGet(port).find("\nkestrelon_monitoring 1\n") != std::string::npos;
}

class MetricsServerTest : public ::testing::Test {
 protected:
  std::string Listen() { return store.GetString("Metrics", "Listen", "(missing)"); }

  HostTable table;
  std::atomic<int> monitoring{1};
  MemoryProfile store;
  MetricsServer server{store, std::make_shared<MetricsCollector>(table, monitoring)};
  std::string error;
};

TEST_F(MetricsServerTest, MovesWhileRunningAndKeepsTheOldEndpointWhenRefused) {
  ASSERT_TRUE(Ok(server.Start({}), error)) << error;
  EXPECT_EQ(server.Port(), 0) << "off by default";
  EXPECT_EQ(server.Url(), "");

  ASSERT_TRUE(Ok(server.Move("0"), error)) << error;
  const int first = server.Port();
  ASSERT_NE(first, 0);
  EXPECT_EQ(server.Url(), "http://127.0.0.1:" + std::to_string(first) + "/metrics");
  EXPECT_TRUE(Serves(first));
  EXPECT_EQ(Listen(), "0");

  ASSERT_TRUE(Ok(server.Move(":0"), error)) << error;
  const int second = server.Port();
  EXPECT_TRUE(Serves(second));
  EXPECT_TRUE(Stops(first)) << "the old port is let go";

  // Another address on the same port: the old endpoint lets go first.
  const std::string samePort = "127.0.0.1:" + std::to_string(second);
  ASSERT_TRUE(Ok(server.Move(samePort), error)) << error;
  EXPECT_TRUE(Serves(second));
  EXPECT_EQ(Listen(), samePort);

  test::HeldPort held;
  const std::string taken = std::to_string(held.Port());
  EXPECT_FALSE(Ok(server.Move(taken), error));
  EXPECT_EQ(error, "Unable to serve metrics at 127.0.0.1:" + taken + ": Address already in use.");
  EXPECT_TRUE(Serves(second)) << "refused: the endpoint stays";
  EXPECT_EQ(Listen(), samePort);

  EXPECT_FALSE(Ok(server.Move("localhost:9917"), error));
  EXPECT_NE(error.find("\"localhost:9917\" is no address to listen at"), std::string::npos) << error;

  ASSERT_TRUE(Ok(server.Move(""), error)) << error;
  EXPECT_EQ(server.Port(), 0);
  EXPECT_TRUE(Stops(second));
  EXPECT_EQ(Listen(), "");
}

TEST_F(MetricsServerTest, TheCommandLineGoesBeforeTheStore) {
  test::HeldPort held;
  store.WriteString("Metrics", "Listen", std::to_string(held.Port()));
  MetricsServer other{store, std::make_shared<MetricsCollector>(table, monitoring)};
  EXPECT_FALSE(Ok(other.Start({}), error)) << "the store's port is taken";
  EXPECT_NE(error.find(std::to_string(held.Port())), std::string::npos) << error;

  ASSERT_TRUE(Ok(server.Start({"0", ""}), error)) << error;
  EXPECT_TRUE(Serves(server.Port()));
  EXPECT_FALSE(Ok(server.Start({"9917s", ""}), error)) << "a suffix the server would read as TLS";
}

TEST_F(MetricsServerTest, AUserNoScraperCanSignInAsIsRefused) {
  store.WriteString("Metrics", "User", "prom:eus");
  EXPECT_FALSE(Ok(server.Start({"0", ""}), error));
  EXPECT_EQ(error, "metrics: the user \"prom:eus\" (key User) holds a colon, which HTTP basic "
                   "authentication does not allow.");
  EXPECT_EQ(server.Port(), 0);
}

TEST(MetricsEndpoint, AnswersOnlyItsUserWithItsPasswordAndGzipsWhenAsked) {
  HostTable table;
  std::atomic<int> monitoring{1};
  MetricsEndpoint endpoint("127.0.0.1:0", std::make_shared<MetricsCollector>(table, monitoring),
                           "kestrelon", "pa:ss");
  const std::pair<const char*, const char*> cases[] = {
      {"", "HTTP/1.1 401 Unauthorized\r\n"},
      {"a2VzdHJlbG9uOnBhOnNz", "HTTP/1.1 200 OK\r\n"},              // kestrelon:pa:ss
      {"b3RoZXI6cGE6c3M=", "HTTP/1.1 401 Unauthorized\r\n"},        // other:pa:ss
      {"a2VzdHJlbG9uOnBhOnM=", "HTTP/1.1 401 Unauthorized\r\n"},    // kestrelon:pa:s
      {"a2VzdHJlbG9uOnBhOnNzeA==", "HTTP/1.1 401 Unauthorized\r\n"},// kestrelon:pa:ssx
      {"!!!", "HTTP/1.1 401 Unauthorized\r\n"},
  };
  for (const auto& [credentials, answer] : cases) {
    const std::string header =
        *credentials ? std::string("Authorization: Basic ") + credentials + "\r\n" : "";
    const std::string got = HttpGet(endpoint.Port(), "/metrics", header);
    EXPECT_EQ(got.rfind(answer, 0), 0u) << credentials << "\n" << got.substr(0, 300);
    if (got.rfind("HTTP/1.1 401", 0) == 0) {
      EXPECT_NE(got.find("\r\nWWW-Authenticate: Basic realm=\"Kestrelon\"\r\n"), std::string::npos);
      EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos);
      EXPECT_TRUE(got.ends_with("\r\nContent-Length: 0\r\n\r\n")) << "nothing told";
    }
  }
  const std::string plain = HttpGet(endpoint.Port(), "/metrics",
                                    "Authorization: Basic a2VzdHJlbG9uOnBhOnNz\r\n");
  EXPECT_NE(plain.find("\r\n\r\n# HELP exposer_transferred_bytes_total "), std::string::npos)
      << "the endpoint's own series come first, as the exposer's did";
  const std::string gzipped =
      HttpGet(endpoint.Port(), "/metrics",
              "Authorization: Basic a2VzdHJlbG9uOnBhOnNz\r\nAccept-Encoding: gzip\r\n");
  EXPECT_NE(gzipped.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos) << gzipped;
  EXPECT_NE(gzipped.find("\r\n\r\n\x1f\x8b"), std::string::npos) << "a gzip stream";
}

std::string Base64(const std::string& text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const unsigned char c : text) {
    bits = (bits << 8) | c;
    for (count += 8; count >= 6; count -= 6) out += kAlphabet[(bits >> (count - 6)) & 63];
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// The password scrapers sign in with comes from where the mail passwords do.
TEST_F(MetricsServerTest, ThePasswordComesFromTheKeyringElseTheCredentialElseTheFile) {
  test::TempDir dir;
  const std::string credentials = dir.File("credentials"), file = dir.File("file");
  std::filesystem::create_directory(credentials);
  std::ofstream(file) << "from the file\n";
  chmod(file.c_str(), 0600);
  std::ofstream(dir.File("readable")) << "exposed\n";
  chmod(dir.File("readable").c_str(), 0644);
  struct Case {
    const char* what;
    std::optional<std::string> inKeyring;
    const char* credential;  // nullptr: none
    std::string passwordFile;
    std::string password;  // empty: none asked for
    std::string error;
  };
  const Case cases[] = {
      {"keyring", "from the keyring", "from systemd\n", file, "from the keyring", ""},
      {"credential", std::nullopt, "from systemd\n", file, "from systemd", ""},
      {"file", std::nullopt, nullptr, file, "from the file", ""},
      {"a file others can read", "from the keyring", nullptr, dir.File("readable"), "",
       "metrics: " + dir.File("readable") + " can be read by others; make it private: chmod 600 " +
           dir.File("readable")},
  };
  store.WriteString("Metrics", "User", "prom");
  for (const Case& c : cases) {
    std::filesystem::remove(credentials + "/metrics-password");
    if (c.credential) std::ofstream(credentials + "/metrics-password") << c.credential;
    setenv("CREDENTIALS_DIRECTORY", credentials.c_str(), 1);
    std::vector<std::string> asked;
    MetricsServer metrics(store, std::make_shared<MetricsCollector>(table, monitoring),
                          [&](const std::string& account) {
                            asked.push_back(account);
                            return PasswordAnswer{c.inKeyring, c.inKeyring ? "" : "none stored"};
                          });
    const bool started = Ok(metrics.Start({"0", c.passwordFile}), error);
    unsetenv("CREDENTIALS_DIRECTORY");
    if (!c.error.empty()) {
      EXPECT_FALSE(started) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(started) << c.what << ": " << error;
    EXPECT_EQ(asked, std::vector<std::string>{"metrics://prom"}) << c.what;
    const auto answer = [&](const std::string& password) {
      return HttpGet(metrics.Port(), "/metrics",
                     "Authorization: Basic " + Base64("prom:" + password) + "\r\n")
          .substr(0, 12);
    };
    EXPECT_EQ(answer(c.password), "HTTP/1.1 200") << c.what;
    EXPECT_EQ(answer("wrong"), c.password.empty() ? "HTTP/1.1 200" : "HTTP/1.1 401") << c.what;
  }
}

void Pump() {
  QCoreApplication::processEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Where a password is wanted and cannot be had, nothing is served without
// it: the endpoint stays closed, says why, and opens once it can be had.
TEST_F(MetricsServerTest, AWantedPasswordThatCannotBeHadKeepsTheEndpointClosed) {
  int argc = 1;
  char name[] = "test_core";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const PasswordAnswer locked{std::nullopt, "The keyring is locked.", true};
  const PasswordAnswer notStored{std::nullopt, "Nothing stored."};
  const PasswordAnswer unreachable{std::nullopt, "No keyring is reachable."};
  struct Case {
    const char* what;
    const char* user;  // the key "User"; nullptr: not set
    PasswordAnswer first;
    std::string waiting;  // empty: served at once, without a password
  };
  const Case cases[] = {
      {"the key User", "prom", notStored,
       "metrics: not served until the password of prom can be had: Nothing stored."},
      {"a locked keyring holds it", nullptr, locked,
       "metrics: not served until the password of kestrelon can be had: The keyring is locked."},
      {"the key User, no keyring", "ops", unreachable,
       "metrics: not served until the password of ops can be had: No keyring is reachable."},
      {"nothing asks for one", nullptr, unreachable, ""},
  };
  for (const Case& c : cases) {
    MemoryProfile own;
    if (c.user) own.WriteString("Metrics", "User", c.user);
    PasswordAnswer answer = c.first;
    int asked = 0;
    MetricsServer metrics(own, std::make_shared<MetricsCollector>(table, monitoring),
                          [&](const std::string&) { return ++asked, answer; });
    metrics.firstRetry = std::chrono::milliseconds(20);
    std::vector<std::string> notes;
    metrics.onNote = [&](const std::string& note) { notes.push_back(note); };
    ASSERT_TRUE(Ok(metrics.Start({"0", ""}), error)) << c.what << ": " << error;
    EXPECT_EQ(metrics.Waiting(), c.waiting) << c.what;
    if (c.waiting.empty()) {
      EXPECT_NE(metrics.Port(), 0) << c.what;
      continue;
    }
    EXPECT_EQ(metrics.Port(), 0) << c.what << ": closed";
    EXPECT_FALSE(Ok(metrics.Move("0"), error)) << c.what << ": no move serves without it either";
    EXPECT_EQ(error, c.waiting) << c.what;
    // Asked again until the keyring gives it.
    const int before = asked;
    for (int i = 0; i < 2000 && asked < before + 2; ++i) Pump();
    EXPECT_EQ(metrics.Port(), 0) << c.what;
    answer = {"open sesame", {}};
    for (int i = 0; i < 2000 && metrics.Port() == 0; ++i) Pump();
    ASSERT_NE(metrics.Port(), 0) << c.what << ": opens once it can be had";
    EXPECT_EQ(metrics.Waiting(), "") << c.what;
    EXPECT_EQ(notes, std::vector<std::string>{"metrics at " + metrics.Url() + "."}) << c.what;
    const std::string user = c.user ? c.user : "kestrelon";
    EXPECT_EQ(HttpGet(metrics.Port()).substr(0, 12), "HTTP/1.1 401") << c.what;
    EXPECT_EQ(HttpGet(metrics.Port(), "/metrics",
                      "Authorization: Basic " + Base64(user + ":open sesame") + "\r\n")
                  .substr(0, 12),
              "HTTP/1.1 200") << c.what;
  }
}

}  // namespace
}  // namespace kestrelon
