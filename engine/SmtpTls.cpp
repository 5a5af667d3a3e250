#include "engine/SmtpTls.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>
#include <optional>

namespace kestrelon {
namespace {

std::string Sha256Fingerprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  std::string text;
  char pair[4];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
    text += pair;
  }
  return text;
}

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

}  // namespace

std::string CertificateCheck::Problem() const {
  if (!CertificateRefused())
    return "The TLS handshake with the SMTP server failed: " + handshakeError;
  const std::string first = pinMismatch
                                ? "The certificate of the SMTP server is not the one trusted for it!"
                                : CertificateProblem(error);
  return first + "\n\nSHA-256 fingerprint: " + fingerprint;
}

std::string NormalFingerprint(std::string_view text) {
  std::string hex;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

TlsStream::TlsStream(asio::ip::tcp::socket& socket, const std::string& server, std::string pinned,
                     CertificateCheck& check)
    : context_(asio::ssl::context::tls_client),
      stream_(socket, context_),
      pinned_(std::move(pinned)),
      check_(check) {
  check_ = {};
  context_.set_default_verify_paths();
  SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_2_VERSION);
  SSL* ssl = stream_.native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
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
  if (X509* leaf = X509_STORE_CTX_get0_cert(store); leaf && check_.fingerprint.empty())
    check_.fingerprint = Sha256Fingerprint(leaf);
  if (!pinned_.empty()) return true;
  if (!preverified && check_.error == 0) check_.error = X509_STORE_CTX_get_error(store);
  return preverified;
}

bool TlsStream::PinHolds() {
  if (pinned_.empty()) return true;
  check_.pinMismatch = NormalFingerprint(check_.fingerprint) != NormalFingerprint(pinned_);
  return !check_.pinMismatch;
}

}  // namespace kestrelon
