/*
 * Parses the two request headers the endpoint acts on, and compresses its answers. AcceptsGzip
 * splits Accept-Encoding at commas and each coding at its first semicolon, reading the quality
 * through Quality. BasicAuthorizes base64-decodes what follows "Basic " and compares the password
 * through SameSecret. Gzipped packs a body with libdeflate. Names and parameters are compared
 * case-insensitively through SameLetters, and only spaces and tabs are trimmed.
 */
#include "app/web/MetricsHttp.h"

#include <libdeflate.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <optional>

namespace kestrelon {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The q parameter of one coding ("gzip;q=0.5"): 1 when it has none.
double Quality(std::string_view parameters) {
  // Parameters are scanned in order and the first q= decides; others, such as level=1, are
  // skipped.
  while (!parameters.empty()) {
    const auto semicolon = parameters.find(';');
    const std::string_view parameter = Trimmed(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
    if (parameter.size() < 2 || !SameLetters(parameter.substr(0, 2), "q=")) continue;
    double q = 0;
    const std::string_view value = parameter.substr(2);
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), q);
    // A value that does not parse counts as 0, so "gzip;q=x" refuses gzip.
    return error == std::errc() ? q : 0;
  }
  return 1;
}

// Compared in constant time, so the answer's delay tells nothing of the password.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Every byte is visited and the differences are ORed together, so the loop never stops at the
  // first mismatch.
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Up to the first character that is not base64, padding included.
std::string Base64Decoded(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string decoded;
  // Each character adds six bits; whenever eight or more are held, the top byte is emitted. Four
  // characters ending in one '=' thus give two bytes, because the '=' stops the loop with two bits
  // left over.
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto value = kAlphabet.find(c);
    if (value == std::string_view::npos) break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    if ((count += 6) >= 8) decoded += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return decoded;
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  // gzip holds the quality of the last gzip or x-gzip entry and any that of "*". A named gzip
  // overrides "*" either way, so "gzip;q=0, *" refuses and "br, *;q=0.5" accepts.
  std::optional<double> gzip, any;
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    const std::string_view coding = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const auto semicolon = coding.find(';');
    const std::string_view name = Trimmed(coding.substr(0, semicolon));
    // A coding without parameters has quality 1.
    const double q = semicolon == std::string_view::npos ? 1 : Quality(coding.substr(semicolon + 1));
    if (SameLetters(name, "gzip") || SameLetters(name, "x-gzip")) gzip = q;
    if (name == "*") any = q;
  }
  return gzip ? *gzip > 0 : any && *any > 0;
}

bool BasicAuthorizes(std::string_view authorization, std::string_view user,
                     std::string_view password) {
  // "Basic " is searched for anywhere in the value, case-sensitively, and the credentials start
  // right after its six characters.
  const auto basic = authorization.find("Basic ");
  if (basic == std::string_view::npos) return false;
  const std::string pair = Base64Decoded(authorization.substr(basic + 6));
  // The user ends at the first colon, so the password may itself hold colons.
  const auto colon = pair.find(':');
  if (colon == std::string::npos) return false;
  // The password ends at a line end. Without one, find gives npos and the length wraps around, so
  // substr takes the rest of the string.
  const std::string given = pair.substr(colon + 1, pair.find('\n', colon) - colon - 1);
  // The user is compared plainly, the password in constant time.
  return pair.compare(0, colon, user) == 0 && SameSecret(given, password);
}

// libdeflate at its fastest level: zlib took longer to pack a scrape of 500
// hosts (over a megabyte of text) than to make it, and this still packs it
// more than twenty times smaller.
std::string Gzipped(const std::string& text) {
  // Level 1 is libdeflate's fastest. A compressor that could not be made yields an empty string,
  // which callers take as "send uncompressed".
  const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> packer(
      libdeflate_alloc_compressor(1), &libdeflate_free_compressor);
  if (!packer) return {};
  // The buffer is sized for the worst case, then cut to what was written; a failed compression
  // returns 0 and leaves the string empty.
  std::string out(libdeflate_gzip_compress_bound(packer.get(), text.size()), '\0');
  out.resize(libdeflate_gzip_compress(packer.get(), text.data(), text.size(), out.data(), out.size()));
  return out;
}

}  // namespace kestrelon
