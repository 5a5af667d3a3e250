#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrelon::test {

// An authority and, made with openssl: a certificate from it for localhost,
// 127.0.0.1 and ::1, one from it for another name only, one from it for localhost
// that expired in 2020, and one that signs itself. SSL_CERT_FILE makes the authority the system's only one.
class Certificates {
 public:
  explicit Certificates(const std::filesystem::path& dir) : dir_(dir) {
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    made_ = Run("openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 2"
                " -subj /CN=Kestrelon-Test-CA") &&
            Issue("server", "DNS:localhost,IP:127.0.0.1,IP:::1") && Issue("elsewhere", "DNS:mail.example") &&
            IssueExpired("expired", "DNS:localhost,IP:127.0.0.1") &&
            Run("openssl req -x509" + key + " -keyout self.key -out self.pem -days 2"
                " -subj /CN=localhost -addext subjectAltName=DNS:localhost");
    if (made_) setenv("SSL_CERT_FILE", Path("ca.pem").c_str(), 1);
  }
  bool Made() const { return made_; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // As openssl prints it: "AB:CD:...".
  std::string Fingerprint(const std::string& name) const {
    const std::string out = Path(name + ".fp");
    const std::string command =
        "openssl x509 -in '" + Path(name + ".pem") + "' -noout -fingerprint -sha256 > '" + out + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line.substr(line.find('=') + 1);
  }

 private:
  bool Run(const std::string& command) const {
    return std::system(("cd '" + dir_.string() + "' && " + command + " >/dev/null 2>&1").c_str()) ==
           0;
  }
  // A key for name and a request for a certificate that names names.
  bool Request(const std::string& name, const std::string& names) {
    std::ofstream(dir_ / (name + ".ext")) << "subjectAltName=" << names << "\n";
    return Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
               name + ".key -out " + name + ".csr -subj /CN=" + name);
  }
  bool Issue(const std::string& name, const std::string& names) {
    return Request(name, names) &&
           Run("openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial"
               " -days 2 -out " + name + ".pem -extfile " + name + ".ext");
  }
  // openssl x509 cannot date a certificate in the past; openssl ca can.
  bool IssueExpired(const std::string& name, const std::string& names) {
    std::ofstream(dir_ / "ca.cnf") << "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\n"
                                      "new_certs_dir=.\nserial=expired.srl\ndefault_md=sha256\n"
                                      "policy=any\n[any]\ncommonName=supplied\n";
    std::ofstream(dir_ / "index.txt");
    return Request(name, names) &&
           Run("openssl ca -batch -notext -create_serial -config ca.cnf -cert ca.pem"
               " -keyfile ca.key -in " + name + ".csr -out " + name + ".pem"
               " -startdate 20200101000000Z -enddate 20200201000000Z -extfile " + name + ".ext");
  }

  std::filesystem::path dir_;
  bool made_ = false;
};

}  // namespace kestrelon::test
