/*
 * Checks the texts a host row shows: FormatHostRow turns one HostRecord into column texts
 * addressed by index, 0 to 13 here. FormatRtt and FormatLoss turn figures that may be absent into
 * text, giving an empty text when there are none. NumberAtStart reads a leading integer back out
 * of such a text, as the last check does with a formatted port.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "model/HostRow.h"

namespace kestrelon {
namespace {

HostRecord Host(int verify, int port, int protocol) {
  HostRecord h;
  h.name = "gate";
  h.verify = verify;
  h.port = port;
  h.protocol = protocol;
  h.description = "Front door";
  h.interval = 5;
  h.timeout = 2;
  h.packetSize = 32;
  h.retries = 3;
  h.audibleAlert = 1;
  h.emailAlert = 1;
  return h;
}

TEST(HostRow, TextsOfTheSettings) {
  // Without verify, both port and protocol show N/A whatever the port holds; with verify, even
  // port 0 is shown as 0.
  struct Case {
    int verify, port, protocol;
    const char* portText;
    const char* protocolText;
  } cases[] = {{0, 80, Tcp, "N/A", "N/A"}, {1, 53, Udp, "53", "UDP"}, {1, 0, Tcp, "0", "TCP"}};
  for (const auto& c : cases) {
    const HostRowTexts row = FormatHostRow(Host(c.verify, c.port, c.protocol));
    EXPECT_EQ(row[0], "gate");
    EXPECT_EQ(row[1], c.portText);
    EXPECT_EQ(row[2], c.protocolText);
    EXPECT_EQ(row[3], "Front door");
    EXPECT_EQ(row[4], "");
    EXPECT_EQ(row[5], "");
    EXPECT_EQ(row[6], "5 min");
    EXPECT_EQ(row[7], "2 sec");
    EXPECT_EQ(row[8], "32 bytes");
    EXPECT_EQ(row[9], "3");
    EXPECT_EQ(row[10], "Yes");
    EXPECT_EQ(row[11], "No");
    EXPECT_EQ(row[12], "Yes");
    EXPECT_EQ(row[13], "No");
  }
}

TEST(HostRow, RoundTripTimesKeepThreeSignificantDigits) {
  // Below 1 ms three decimals are kept; from 1 ms on three significant digits are kept. So 9,996
  // µs rounds to 10.0 ms and 99,960 µs to 100 ms, while 1,204,400 µs keeps all four integer
  // digits.
  const std::pair<long long, const char*> cases[] = {
      {42, "0.042 ms"},      {0, "0.000 ms"},    {999, "0.999 ms"},    {1'000, "1.00 ms"},
      {5'678, "5.68 ms"},    {9'996, "10.0 ms"}, {12'340, "12.3 ms"},  {99'960, "100 ms"},
      {123'400, "123 ms"},   {1'204'400, "1204 ms"},
  };
  for (const auto& [us, text] : cases) EXPECT_EQ(FormatRtt(std::chrono::microseconds(us)), text) << us;
  EXPECT_EQ(FormatRtt(std::nullopt), "");
  EXPECT_EQ(FormatLoss(0.0), "0 %");
  EXPECT_EQ(FormatLoss(100.0 / 3), "33 %");
  EXPECT_EQ(FormatLoss(100.0), "100 %");
  EXPECT_EQ(FormatLoss(std::nullopt), "");
}

TEST(HostRow, NumberAtStartOfATextReadsBack) {
  EXPECT_EQ(NumberAtStart("12 min"), 12);
  EXPECT_EQ(NumberAtStart("N/A"), 0);
  EXPECT_EQ(NumberAtStart(""), 0);
  EXPECT_EQ(NumberAtStart("65535"), 65535);
  EXPECT_EQ(NumberAtStart(FormatHostRow(Host(1, 8080, Tcp))[1]), 8080);
}

}  // namespace
}  // namespace kestrelon
