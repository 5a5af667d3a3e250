#pragma once

#include <QString>
#include <string>

#include "engine/SmtpClient.h"
#include "model/HostRecord.h"

class QComboBox;
class QLineEdit;

namespace kestrelon {

// The fields that take the focus, text selected, after a failed step.
struct EmailTestFields {
  QLineEdit* server;
  QLineEdit* sender;
  QLineEdit* recipient;
  QComboBox* security;
  QLineEdit* userName;
  QLineEdit* password;
};

// The progress box of the Test, while it waits for the mail server.
inline constexpr int kEmailTestProgressId = 1521;

// Sends the test mail as settings say and reports each outcome to the user,
// as the e-mail Test buttons do; the fields' texts are not changed. The
// window stays painted but takes no input while the mail server is talked to.
// A mail that signs in does so with password. Returns the fingerprint of a
// certificate the user chose to trust, or "".
std::string RunEmailTest(const EmailSettings& settings, const std::string& password,
                         const EmailTestFields& fields);

// --- test hook: how patiently the Test talks SMTP.
void SetEmailTestOptions(const SmtpOptions& options);
SmtpOptions EmailTestOptions();

}  // namespace kestrelon
