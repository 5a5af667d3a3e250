#pragma once

#include <QString>

#include "engine/SmtpClient.h"

class QLineEdit;

namespace kestrelon {

struct EmailTestTexts {
  QString server, sender, recipient, subject, message;
};

// The fields that take the focus, text selected, after a failed step.
struct EmailTestFields {
  QLineEdit* server;
  QLineEdit* sender;
  QLineEdit* recipient;
};

// Sends the test mail and reports each outcome to the user, as the e-mail
// Test buttons do; the fields' texts are not changed. The window stays
// painted but takes no input while the mail server is talked to.
void RunEmailTest(const EmailTestTexts& texts, const EmailTestFields& fields);

// --- test hook: where and how patiently the Test talks SMTP (port 0: the
// "smtp" service, else 25).
void SetEmailTestOptions(const SmtpOptions& options);
SmtpOptions EmailTestOptions();

}  // namespace kestrelon
