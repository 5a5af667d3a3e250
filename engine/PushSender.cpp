/*
 * Builds a push's request and refuses with its problem when none can be built. For Matrix it first
 * asks whether the room is encrypted and only sends when the answer is 404. Both requests carry
 * the caller's limits and the push's pinned server fingerprint.
 */
#include "engine/PushSender.h"

namespace kestrelon {
namespace {

// A reply with only problem set marks a push that was never sent.
HttpReply Refused(std::string problem) {
  HttpReply reply;
  reply.problem = std::move(problem);
  return reply;
}

}  // namespace

asio::awaitable<HttpReply> SendPush(PushSettings push, PushContent content,
                                    std::optional<std::string> secret, HttpLimits limits) {
  PushRequest built = BuildPushRequest(push, content, secret);
  if (!built.request) co_return Refused(std::move(built.problem));
  if (push.service == "matrix") {
    // secret is set here, since BuildPushRequest refuses a Matrix push without one.
    HttpRequest query = MatrixEncryptionQuery(push, *secret);
    query.limits = limits;
    query.pinnedFingerprint = push.serverFingerprint;
    HttpReply state = co_await SendHttp(std::move(query));
    // A successful reply means the room has an encryption state event.
    if (state.Succeeded())
      co_return Refused("The Matrix room " + push.room +
                        " is encrypted, which Kestrelon cannot write to: choose a room without "
                        "encryption.");
    // Not found: no encryption; anything else (a wrong token, no such room) is the answer.
    if (state.status != 404) co_return state;
  }
  // The built request is moved out, so built holds no request after this line.
  HttpRequest request = std::move(*built.request);
  request.limits = limits;
  request.pinnedFingerprint = push.serverFingerprint;
  // Whatever the service answered, error statuses included, goes back to the caller as it is.
  HttpReply reply = co_await SendHttp(std::move(request));
  co_return reply;
}

}  // namespace kestrelon
