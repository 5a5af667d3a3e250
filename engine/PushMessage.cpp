/*
 * Turns a push target's settings and an alert's content into one HTTP request for ntfy, Gotify,
 * Matrix or a generic webhook, or into a problem text when no request can be built.
 * BuildPushRequest first makes sure Gotify and Matrix have a secret, then picks the builder by
 * service name. Each builder sets method, URL, headers and body, and sets carriesSecret wherever a
 * secret goes into a header. PushAccount names the keyring entry, FillTemplate fills webhook
 * bodies, and MatrixEncryptionQuery shares its room URL with the Matrix message.
 */
#include "engine/PushMessage.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

namespace kestrelon {
namespace {

using Json = nlohmann::json;

bool IsDown(const AlertEvent& event) { return event.event == kEventDown; }
bool IsSlow(const AlertEvent& event) { return event.event == kEventSlow; }

// ntfy's tag shows as an emoji before the title.
const char* NtfyTag(const AlertEvent& event) {
  // Down gets rotating_light, slow gets warning, and every other event gets white_check_mark.
  return IsDown(event) ? "rotating_light" : IsSlow(event) ? "warning" : "white_check_mark";
}

// JSON text of a value, invalid UTF-8 replaced rather than refused.
std::string JsonText(const Json& value) {
  // Compact output with indent -1 and no ASCII escaping, so UTF-8 text stays as it is.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A header's value never ends the header early.
std::string HeaderValue(std::string value) {
  // Each CR or LF becomes a space, so "a\r\nX: y" stays on one header line as "a  X: y".
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return value;
}

std::string Base64(const std::string& text) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 5 bytes give 4*((5+2)/3)+1 = 9. The returned length leaves out the NUL, which the
  // resize trims.
  std::string base64(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  base64.resize(static_cast<std::size_t>(length));
  return base64;
}

// Headers carry ASCII; anything else goes as RFC 2047 says, which ntfy reads.
std::string EncodedWord(const std::string& text) {
  // One byte of 0x80 or more sends the whole text as a single base64 encoded word.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? HeaderValue(text) : "=?UTF-8?B?" + Base64(text) + "?=";
}

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string PathPart(const std::string& text) {
  // curl_easy_escape percent-encodes all but unreserved characters, so a room ID's "!" and ":"
  // become %21 and %3A; a null result gives an empty part, and curl_free accepts null.
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string part = escaped ? escaped : "";
  curl_free(escaped);
  return part;
}

// Unique within this run and across runs, as Matrix wants for its retries.
std::string TransactionId() {
  // The counter separates IDs made in the same millisecond; the time part keeps a new run's IDs
  // apart from an earlier run's.
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return "kestrelon-" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
         "-" + std::to_string(++counter);
}

HttpRequest JsonRequest(std::string method, std::string url, const Json& body) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = JsonText(body);
  // This replaces any earlier headers; callers add Authorization after it.
  request.headers = {"Content-Type: application/json"};
  return request;
}

void AddBearer(HttpRequest& request, const std::string& secret) {
  request.headers.push_back("Authorization: Bearer " + HeaderValue(secret));
  request.carriesSecret = true;
}

PushRequest Ntfy(const PushSettings& push, const PushContent& content,
                 const std::optional<std::string>& secret) {
  HttpRequest request;
  request.url = push.url;
  request.body = content.message;
  // A user in the URL goes in the Authorization header below, not on its own.
  const std::size_t start = push.url.find("://") + 3;
  const std::size_t at = push.url.find('@', start);
  const std::size_t path = push.url.find('/', start);
  // An '@' after the first '/' belongs to the path, not to a user.
  const bool user = at != std::string::npos && at < path;
  if (user) request.url.erase(start, at + 1 - start);
  const bool down = IsDown(content.event);
  request.headers = {"Title: " + EncodedWord(content.title),
                     std::string("Priority: ") + (down ? "high" : "default"),
                     std::string("Tags: ") + NtfyTag(content.event)};
  // Without a secret the user is still removed from the URL, and no Authorization header is sent.
  if (!secret) return {request, {}};
  // A user signs in with a password; without one the secret is a token.
  if (user) {
    // The user comes from the unedited push.url, so for the example above the header carries
    // base64 of "alice:" followed by the secret.
    request.headers.push_back("Authorization: Basic " +
                              Base64(push.url.substr(start, at - start) + ":" + *secret));
    request.carriesSecret = true;
  } else {
    AddBearer(request, *secret);
  }
  return {request, {}};
}

PushRequest Gotify(const PushSettings& push, const PushContent& content,
                   const std::string& secret) {
  // Gotify priority is 8 for down, 6 for slow and 4 for anything else.
  HttpRequest request =
      JsonRequest("POST", WithoutTrailingSlash(push.url) + "/message",
           {{"title", content.title},
            {"message", content.message},
            {"priority", IsDown(content.event) ? 8 : IsSlow(content.event) ? 6 : 4}});
  AddBearer(request, secret);
  return {request, {}};
}

std::string RoomProblem(const std::string& room) {
  if (!room.empty() && room[0] == '#')
    return "A Matrix room alias (" + room +
           ") is not accepted: give the room's ID, \"!id:server\", from its settings.";
  if (room.size() < 4 || room[0] != '!' || room.find(':') == std::string::npos)
    return "The Matrix room must be given by its ID, \"!id:server\".";
  return {};
}

std::string RoomUrl(const PushSettings& push) {
  return WithoutTrailingSlash(push.url) + "/_matrix/client/v3/rooms/" + PathPart(push.room);
}

PushRequest Matrix(const PushSettings& push, const PushContent& content,
                   const std::string& secret) {
  // An invalid room gives a problem and no request, before any URL is built.
  if (std::string problem = RoomProblem(push.room); !problem.empty()) return {{}, problem};
  HttpRequest request =
      JsonRequest("PUT", RoomUrl(push) + "/send/m.room.message/" + TransactionId(),
           {{"msgtype", "m.notice"}, {"body", content.title + "\n" + content.message}});
  AddBearer(request, secret);
  return {request, {}};
}

PushRequest Webhook(const PushSettings& push, const PushContent& content,
                    const std::optional<std::string>& secret) {
  HttpRequest request;
  // Any method other than "PUT" is sent as POST.
  request.method = push.method == "PUT" ? "PUT" : "POST";
  request.url = push.url;
  request.body = FillTemplate(push.body, content.event);
  bool typed = false;
  std::size_t start = 0;
  // The loop runs once with start equal to the size, so a last line without a newline is still
  // read; a trailing newline only adds an empty line, which is skipped as blank.
  while (start <= push.headers.size()) {
    std::size_t end = push.headers.find('\n', start);
    if (end == std::string::npos) end = push.headers.size();
    std::string line = push.headers.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::size_t colon = line.find(':');
    // The name must start the line and have no space or tab before its colon, so "X-Key: v" passes
    // while ": v", "X Key: v" and a line without a colon are refused.
    if (colon == 0 || colon == std::string::npos || line.find_first_of(" \t") < colon)
      return {{}, "This header line has no name: " + line};
    // Only the first "{secret}" in a line is replaced; 8 is the length of "{secret}".
    if (const std::size_t at = line.find("{secret}"); at != std::string::npos) {
      if (!secret) return {{}, "No secret for {secret} in the headers."};
      line.replace(at, 8, *secret);
      request.carriesSecret = true;
    }
    std::string name = line.substr(0, colon);
    // Lower-cased so that a Content-Type line in any letter case counts as one.
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    typed = typed || name == "content-type";
    request.headers.push_back(HeaderValue(line));
  }
  // Without a Content-Type line of the user's own, JSON is declared, and placed first.
  if (!typed) request.headers.insert(request.headers.begin(), "Content-Type: application/json");
  return {request, {}};
}

}  // namespace

std::string PushAccount(const PushSettings& push) {
  std::string rest = push.url;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string::npos)
    rest.erase(0, scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  return "push://" + WithoutTrailingSlash(rest);
}

bool PushNeedsSecret(const PushSettings& push) {
  // ntfy and webhook are not listed, so they may go without a secret.
  return push.service == "gotify" || push.service == "matrix";
}

bool PushUsesSecret(const PushSettings& push) {
  // Every service but a webhook, unknown names included, counts as using a secret, so its keyring
  // entry is looked up.
  if (push.service == "webhook") return push.headers.find("{secret}") != std::string::npos;
  return true;
}

PushRequest BuildPushRequest(const PushSettings& push, const PushContent& content,
                             const std::optional<std::string>& secret) {
  // Checked first, so the Gotify and Matrix builders below can dereference secret.
  if (PushNeedsSecret(push) && !secret)
    return {{}, "No token is stored for " + PushAccount(push) + "."};
  if (push.service == "ntfy") return Ntfy(push, content, secret);
  if (push.service == "gotify") return Gotify(push, content, *secret);
  if (push.service == "matrix") return Matrix(push, content, *secret);
  if (push.service == "webhook") return Webhook(push, content, secret);
  return {{}, "Unknown push service \"" + push.service + "\"."};
}

HttpRequest MatrixEncryptionQuery(const PushSettings& push, const std::string& secret) {
  HttpRequest request;
  request.method = "GET";
  // The trailing "/" asks for the state event with an empty state key.
  request.url = RoomUrl(push) + "/state/m.room.encryption/";
  AddBearer(request, secret);
  return request;
}

std::string FillTemplate(const std::string& text, const AlertEvent& event) {
  // Each placeholder points at the event field that replaces it.
  const std::pair<const char*, const std::string*> values[] = {
      {"{host}", &event.host},     {"{port}", &event.port},
      {"{protocol}", &event.protocol}, {"{description}", &event.description},
      {"{status}", &event.status}, {"{event}", &event.event},
      {"{since}", &event.since},   {"{time}", &event.time},
      {"{rtt}", &event.rtt}};
  std::string filled;
  std::size_t at = 0;
  // At each position the placeholders are tried in turn; a match is replaced and skipped over,
  // otherwise one character is copied, so an unknown "{name}" comes through unchanged.
  while (at < text.size()) {
    bool replaced = false;
    for (const auto& [name, value] : values) {
      const std::string_view key(name);
      if (text.compare(at, key.size(), key) != 0) continue;
      // dump wraps the value in quotes; dropping the first and last character leaves only the
      // escaped text, e.g. a"b becomes a\"b, which fits inside the template's own quotes.
      const std::string quoted = JsonText(*value);
      filled += quoted.substr(1, quoted.size() - 2);
      at += key.size();
      replaced = true;
      break;
    }
    if (!replaced) filled += text[at++];
  }
  return filled;
}

const std::vector<WebhookPreset>& WebhookPresets() {
  static const std::vector<WebhookPreset> presets = {
      {"Slack", R"({"text": "Kestrelon: {host} is {event} ({status}) since {since}"})"},
      {"Discord", R"({"content": "Kestrelon: {host} is {event} ({status}) since {since}"})"},
      {"Teams", R"({"text": "Kestrelon: {host} is {event} ({status}) since {since}"})"},
  };
  return presets;
}

}  // namespace kestrelon
