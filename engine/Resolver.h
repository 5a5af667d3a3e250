#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrelon {

// Name to address, the first one of the families asked for (AddressFamily:
// any in the resolver's own order, with only the families this machine has
// addresses of; IPv4 only; IPv6 only). getaddrinfo blocks and cannot be
// cancelled, so names are looked up on a small pool of threads: a slow or
// dead DNS server holds neither the engine thread nor the checks of other
// hosts. A literal address (dotted IPv4, IPv6 with or without a zone such
// as "fe80::1%eth0") is taken as it is, whatever the family asked for, and
// never reaches the pool.
class Resolver {
 public:
  using Address = asio::ip::address;
  using Lookup = std::function<std::optional<Address>(const std::string& name, int family)>;

  explicit Resolver(asio::io_context& io, Lookup lookup = SystemLookup, int maxThreads = 8);
  ~Resolver();  // Stop()
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Nothing: the name is unknown. Engine thread only; a cancelled check
  // stops waiting at once.
  asio::awaitable<std::optional<Address>> Resolve(std::string name, int family);

  // No answer reaches the engine afterwards. Idle threads are joined; one
  // still inside a look-up is left to finish it on its own and then ends.
  void Stop();

  static std::optional<Address> ParseLiteral(const std::string& text);
  static std::optional<Address> SystemLookup(const std::string& name, int family);

 private:
  struct Pool;
  using Done = std::function<void(std::optional<Address>)>;
  void Deliver(unsigned long long id, std::optional<Address> address);

  asio::io_context& io_;
  std::shared_ptr<Pool> pool_;
  // Waiting checks by request; engine thread only. Destroyed before the
  // io_context, so no waiting check outlives it.
  std::map<unsigned long long, Done> waiting_;
  unsigned long long nextId_ = 1;
};

}  // namespace kestrelon
