#pragma once

#include <netinet/in.h>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrelon {

// Name to IPv4 address, first address. getaddrinfo blocks and cannot be
// cancelled, so names are looked up on a small pool of threads: a slow or
// dead DNS server holds neither the engine thread nor the checks of other
// hosts. A dotted address is taken as it is and never reaches the pool.
class Resolver {
 public:
  using Lookup = std::function<std::optional<in_addr>(const std::string& name)>;

  explicit Resolver(asio::io_context& io, Lookup lookup = SystemLookup, int maxThreads = 8);
  ~Resolver();  // Stop()
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Nothing: the name is unknown. Engine thread only; a cancelled check
  // stops waiting at once.
  asio::awaitable<std::optional<in_addr>> Resolve(std::string name);

  // No answer reaches the engine afterwards. Idle threads are joined; one
  // still inside a look-up is left to finish it on its own and then ends.
  void Stop();

  static std::optional<in_addr> ParseDotted(const std::string& text);
  static std::optional<in_addr> SystemLookup(const std::string& name);

 private:
  struct Pool;
  using Done = std::function<void(std::optional<in_addr>)>;
  void Deliver(unsigned long long id, std::optional<in_addr> address);

  asio::io_context& io_;
  std::shared_ptr<Pool> pool_;
  // Waiting checks by request; engine thread only. Destroyed before the
  // io_context, so no waiting check outlives it.
  std::map<unsigned long long, Done> waiting_;
  unsigned long long nextId_ = 1;
};

}  // namespace kestrelon
