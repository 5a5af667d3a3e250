#include "engine/Engine.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "engine/CheckHost.h"
#include "engine/EchoService.h"
#include "engine/OwnLink.h"
#include "engine/Resolver.h"
#include "platform/Icmp.h"

namespace kestrelon {
namespace {

// Checks that ignore cancellation get this long before they are dropped.
constexpr std::chrono::milliseconds kShutdownGrace{800};

// An io_context whose services can be shut down before the objects the
// pending checks refer to are destroyed.
class EngineIo : public asio::io_context {
 public:
  void DestroyPendingWork() { shutdown(); }
};

}  // namespace

struct Engine::Impl {
  explicit Impl(EngineContext c) : context(c) {}

  void Spawn(int position);
  void CancelAll();
  void DropChecks();
  // Runs f on the engine thread, unless the engine is shut down by then.
  template <class F>
  void Post(F&& f);
  void OnCheckEnded(unsigned long long id);

  EngineContext context;
  EngineIo io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  EchoService echo{io};
  Resolver resolver{io};
  OwnLink link{io, echo, context};
  asio::steady_timer grace{io};
  // Engine thread only: a cancellation signal per running check.
  std::map<unsigned long long, asio::cancellation_signal> checks;
  unsigned long long nextCheck = 0;
  bool stopping = false;
  std::atomic<int> running{0};

  std::mutex mutex;  // orders StartCheck against Shutdown
  bool shutDown = false;
  std::thread thread;
};

void Engine::Impl::Spawn(int position) {
  if (stopping) {
    running.fetch_sub(1);
    return;
  }
  const unsigned long long id = nextCheck++;
  asio::cancellation_signal& signal = checks[id];
  asio::co_spawn(io, CheckHost(context, ProbeTools{resolver, echo, link}, position),
                 asio::bind_cancellation_slot(signal.slot(), [this, id](std::exception_ptr) {
                   // The slot is released only after this handler returns.
                   asio::post(io, [this, id] { OnCheckEnded(id); });
                 }));
}

void Engine::Impl::OnCheckEnded(unsigned long long id) {
  checks.erase(id);
  running.fetch_sub(1);
  if (stopping && checks.empty()) grace.cancel();
}

void Engine::Impl::DropChecks() {
  for (auto& [id, signal] : checks) signal.emit(asio::cancellation_type::terminal);
}

void Engine::Impl::CancelAll() {
  stopping = true;
  link.Stop();
  for (auto& [id, signal] : checks) signal.emit(asio::cancellation_type::terminal);
  echo.Close();
  work.reset();
  if (checks.empty()) return;
  grace.expires_after(kShutdownGrace);
  grace.async_wait([this](std::error_code error) {
    if (!error) io.stop();
  });
}

Engine::Engine(EngineContext context) : impl_(std::make_unique<Impl>(context)) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

Engine::~Engine() { Shutdown(); }

void Engine::StartCheck(int position) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->shutDown) return;
  impl_->running.fetch_add(1);
  asio::post(impl_->io, [impl = impl_.get(), position] { impl->Spawn(position); });
}

void Engine::Shutdown() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->shutDown) return;
    impl_->shutDown = true;
    asio::post(impl_->io, [impl = impl_.get()] { impl->CancelAll(); });
  }
  impl_->thread.join();
  impl_->resolver.Stop();
  // Checks still suspended (one that ignored its cancellation) are destroyed
  // here, while everything they refer to still exists.
  impl_->io.DestroyPendingWork();
}

int Engine::ChecksRunning() const { return impl_->running.load(); }

template <class F>
void Engine::Impl::Post(F&& f) {
  std::lock_guard lock(mutex);
  if (!shutDown) asio::post(io, [this, f = std::forward<F>(f)]() mutable {
    if (!stopping) f();
  });
}

void Engine::ConfigureLink(LinkSettings settings) {
  impl_->Post([impl = impl_.get(), settings = std::move(settings)]() mutable {
    impl->link.Configure(std::move(settings));
  });
}

void Engine::SetNetworkServiceOnline(std::optional<bool> online) {
  impl_->Post([impl = impl_.get(), online] { impl->link.SetServiceOnline(online); });
}

void Engine::Sleep() {
  impl_->Post([impl = impl_.get()] {
    impl->link.Sleep();
    impl->DropChecks();
  });
}

void Engine::Wake() {
  impl_->Post([impl = impl_.get()] { impl->link.Wake(); });
}

int Engine::LinkState() const { return impl_->link.PublishedState().load(); }

bool Engine::CanOpenIcmp(std::string* why) { return kestrelon::CanOpenIcmp(why); }

}  // namespace kestrelon
