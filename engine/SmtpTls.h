#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <string>
#include <string_view>

namespace kestrelon {

// What the last handshake found out about the mail server's certificate.
struct CertificateCheck {
  std::string fingerprint;  // SHA-256 of the certificate, "AB:CD:...", once one was seen
  long error = 0;           // the first X509_V_ERR_* of the check; 0: none
  bool pinMismatch = false;
  std::string handshakeError;  // why the handshake failed otherwise
  bool protocolTooOld = false;  // the server would not speak TLS 1.2 or newer

  bool CertificateRefused() const { return error != 0 || pinMismatch; }
  // What the user reads about a failed handshake.
  std::string Problem() const;
};

// Lower-case hex without separators, so a fingerprint compares however it
// was written: "AB:CD:…", as openssl x509 -fingerprint prints it
// ("sha256 Fingerprint=AB:…"), or "SHA256:" and hex or base64.
std::string NormalFingerprint(std::string_view text);

// "AB:CD:...", the SHA-256 of a certificate as openssl x509 -fingerprint
// prints it.
std::string CertificateFingerprint(X509* certificate);

using TlsSocketStream = asio::ssl::stream<asio::ip::tcp::socket&>;

// A client TLS stream over the mail server's socket. The certificate must
// chain to one of the system's authorities (OpenSSL's default paths, so
// SSL_CERT_FILE counts) and name the server; or, when one is pinned, be
// exactly that one, whatever its authority and name.
class TlsStream {
 public:
  TlsStream(asio::ip::tcp::socket& socket, const std::string& server, std::string pinned,
            CertificateCheck& check);
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  TlsSocketStream& Stream() { return stream_; }
  // Keeps why the handshake failed, in the words the user reads.
  void NoteHandshakeError(const asio::error_code& error);
  // After the handshake: false when a pinned certificate is not the one shown.
  bool PinHolds();

 private:
  bool Verify(bool preverified, X509_STORE_CTX* store);

  asio::ssl::context context_;
  TlsSocketStream stream_;
  std::string pinned_;
  CertificateCheck& check_;
};

}  // namespace kestrelon
