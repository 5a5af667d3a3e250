#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/AlertEvent.h"
#include "engine/HttpClient.h"
#include "model/HostRecord.h"

namespace kestrelon {

// One push: what the reader sees first and the lines below it, and the
// event's texts for a webhook's template.
struct PushContent {
  std::string title;
  std::string message;
  AlertEvent event;
};

// The keyring entry of a push target's token or password: "push://" and
// the URL without its scheme, query and trailing "/", so
// https://alice@ntfy.example/alerts has push://alice@ntfy.example/alerts.
std::string PushAccount(const PushSettings& push);

// Whether the service cannot go without a secret (Gotify, Matrix), may use
// one (ntfy), or uses one only where the webhook's headers ask for
// "{secret}".
bool PushNeedsSecret(const PushSettings& push);
bool PushUsesSecret(const PushSettings& push);

// The request that posts content to the service, or in problem why there is
// none (a Matrix room alias, a header line without a name, ...).
struct PushRequest {
  std::optional<HttpRequest> request;
  std::string problem;
};
PushRequest BuildPushRequest(const PushSettings& push, const PushContent& content,
                             const std::optional<std::string>& secret);

// Matrix: the request that asks whether the room is encrypted (a reply 200).
HttpRequest MatrixEncryptionQuery(const PushSettings& push, const std::string& secret);

// template with each "{name}" of the event replaced by its value escaped
// for a JSON string; unknown names stay as they are.
std::string FillTemplate(const std::string& text, const AlertEvent& event);

struct WebhookPreset {
  const char* name;
  const char* body;
};
// Bodies for Slack-, Discord- and Teams-style incoming webhooks.
const std::vector<WebhookPreset>& WebhookPresets();

}  // namespace kestrelon
