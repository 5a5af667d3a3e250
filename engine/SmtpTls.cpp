/*
 * TlsStream configures an OpenSSL client stream over the caller's socket, with TLS 1.2 as the
 * floor, the system's authorities and a name or address check. It records what it sees in a
 * CertificateCheck the caller owns: Verify notes the fingerprint and first error during the
 * handshake, and PinHolds and NoteHandshakeError add their findings after it. Problem turns these
 * into the user's text, and NormalFingerprint reduces any written fingerprint to lower-case hex so
 * that pins compare.
 */
#include "engine/SmtpTls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <asio/ssl/error.hpp>
#include <cstdio>
#include <optional>

namespace kestrelon {
namespace {

// An IP literal as the certificate's addresses are compared with: IPv4 in
// its dotted form ("127.1" too), IPv6 without a zone; nothing for a name.
std::optional<std::string> AddressText(const std::string& server) {
  char text[INET6_ADDRSTRLEN];
  in_addr v4{};
  if (inet_aton(server.c_str(), &v4) != 0) return inet_ntop(AF_INET, &v4, text, sizeof text);
  const std::string v6 = server.substr(0, server.find('%'));
  in6_addr parsed{};
  if (inet_pton(AF_INET6, v6.c_str(), &parsed) == 1) return v6;
  return std::nullopt;
}

const char* CertificateProblem(long error) {
  switch (error) {
    // Name and address mismatches read the same; every other code counts as untrusted.
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "The certificate of the SMTP server does not match its name!";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "The certificate of the SMTP server has expired!";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "The certificate of the SMTP server is not yet valid!";
    default:
      return "The certificate of the SMTP server is not trusted!";
  }
}

constexpr std::size_t kSha256Bytes = 32;

std::string HexDigits(std::string_view text) {
  // Colons, blanks and other non-hex characters are dropped and letters are lowered, so "AB:cd"
  // gives "abcd".
  std::string hex;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// text after the label a tool prints before a fingerprint ("sha256
// Fingerprint=", "SHA256 Fingerprint=", "SHA256:"); all of it without one.
std::string_view AfterLabel(std::string_view text) {
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  const auto take = [&](std::string_view word) {
    const std::string_view next = text.substr(at, word.size());
    const bool same = std::equal(next.begin(), next.end(), word.begin(), word.end(),
                                 [](unsigned char a, char b) { return std::tolower(a) == b; });
    if (same) at += word.size();
    return same;
  };
  skipBlanks();
  // Without the label the text is returned whole. The label must go because its letters include
  // hex digits that HexDigits would keep.
  if (!take("sha256") && !take("sha-256")) return text;
  skipBlanks();
  take("fingerprint");
  skipBlanks();
  if (!take("=")) take(":");
  skipBlanks();
  return text.substr(at);
}

// A SHA-256 digest in base64 (padded or not, as ssh-keygen writes it), in hex.
std::optional<std::string> Base64Digest(std::string_view text) {
  // Trailing blanks and '=' are dropped; if nothing else is left, npos plus one gives an empty
  // string and the size check fails.
  std::string base64(text.substr(0, text.find_last_not_of(" =") + 1));
  if (base64.size() != 43) return std::nullopt;
  // Forty-four characters decode to 33 bytes, counting the padding, so 33 is required and only the
  // first 32 are used.
  base64 += '=';
  unsigned char digest[kSha256Bytes + 1];
  if (EVP_DecodeBlock(digest, reinterpret_cast<const unsigned char*>(base64.data()),
                      static_cast<int>(base64.size())) != static_cast<int>(kSha256Bytes + 1))
    return std::nullopt;
  std::string hex;
  char pair[3];
  for (std::size_t i = 0; i < kSha256Bytes; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The handshake ended because the two sides share no protocol version.
bool VersionRefused(const asio::error_code& error) {
  if (error.category() != asio::error::get_ssl_category()) return false;
  switch (ERR_GET_REASON(static_cast<unsigned long>(error.value()))) {
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_WRONG_SSL_VERSION:
    case SSL_R_VERSION_TOO_LOW:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string CertificateFingerprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-256 digest is 32 bytes, so success gives 95 characters; a failed digest gives an empty
  // fingerprint.
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  std::string text;
  char pair[4];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
    text += pair;
  }
  return text;
}

std::string CertificateCheck::Problem() const {
  if (protocolTooOld)
    return "The SMTP server does not speak TLS 1.2 or newer, which Kestrelon requires!\n\n" +
           handshakeError;
  if (!CertificateRefused())
    return "The TLS handshake with the SMTP server failed: " + handshakeError;
  // A pin mismatch wins over the stored X509 error. The fingerprint is appended either way, so the
  // user can compare it.
  const std::string first = pinMismatch
                                ? "The certificate of the SMTP server is not the one trusted for it!"
                                : CertificateProblem(error);
  return first + "\n\nSHA-256 fingerprint: " + fingerprint;
}

std::string NormalFingerprint(std::string_view text) {
  const std::string_view value = AfterLabel(text);
  std::string hex = HexDigits(value);
  // Base64 is tried only when the hex is not 64 digits and a label was found, as in "SHA256:"
  // followed by 43 base64 characters.
  if (hex.size() != 2 * kSha256Bytes && value.size() != text.size())
    if (auto decoded = Base64Digest(value)) hex = std::move(*decoded);
  return hex;
}

TlsStream::TlsStream(asio::ip::tcp::socket& socket, const std::string& server, std::string pinned,
                     CertificateCheck& check)
    : context_(asio::ssl::context::tls_client),
      stream_(socket, context_),
      pinned_(std::move(pinned)),
      check_(check) {
  // The check is reset here, so findings of an earlier handshake do not carry over.
  check_ = {};
  context_.set_default_verify_paths();
  // On the connection itself: it took the context's settings when the stream
  // was made, and a system configuration may have lowered them.
  SSL* ssl = stream_.native_handle();
  SSL_set_min_proto_version(ssl, TLS1_2_VERSION);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // An IP literal gets only an address check, since SNI carries host names only; a name gets both
  // SNI and a host name check.
  if (const auto address = AddressText(server)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, address->c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, server.c_str());
    X509_VERIFY_PARAM_set1_host(param, server.c_str(), 0);
  }
  stream_.set_verify_mode(asio::ssl::verify_peer);
  stream_.set_verify_callback([this](bool preverified, asio::ssl::verify_context& context) {
    return Verify(preverified, context.native_handle());
  });
}

// The first problem ends the handshake, but only after the certificate's
// fingerprint is known, so the user can be shown which one it was.
bool TlsStream::Verify(bool preverified, X509_STORE_CTX* store) {
  // Verify runs for each certificate of the chain. The leaf's fingerprint is taken the first time,
  // whether or not the chain verifies.
  if (X509* leaf = X509_STORE_CTX_get0_cert(store); leaf && check_.fingerprint.empty())
    check_.fingerprint = CertificateFingerprint(leaf);
  // With a pin, every chain and name error is let through; PinHolds decides after the handshake.
  if (!pinned_.empty()) return true;
  if (!preverified && check_.error == 0) check_.error = X509_STORE_CTX_get_error(store);
  return preverified;
}

void TlsStream::NoteHandshakeError(const asio::error_code& error) {
  check_.handshakeError = error.message();
  check_.protocolTooOld = VersionRefused(error);
}

bool TlsStream::PinHolds() {
  if (pinned_.empty()) return true;
  check_.pinMismatch = NormalFingerprint(check_.fingerprint) != NormalFingerprint(pinned_);
  return !check_.pinMismatch;
}

}  // namespace kestrelon
