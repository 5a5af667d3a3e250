#include "engine/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/AsyncUi.h"

namespace kestrelon {

struct Resolver::Pool {
  struct Job {
    unsigned long long id;
    std::string name;
  };
  struct Worker {
    std::thread thread;
    bool busy = false;
  };

  Lookup lookup;
  int maxThreads = 0;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::vector<std::shared_ptr<Worker>> workers;
  int idle = 0;
  bool stopped = false;
  // Set while running; answers are posted only under the mutex and before stopped.
  std::function<void(unsigned long long, std::optional<in_addr>)> deliver;

  static void Run(std::shared_ptr<Pool> pool, std::shared_ptr<Worker> self) {
    std::unique_lock lock(pool->mutex);
    for (;;) {
      ++pool->idle;
      pool->wake.wait(lock, [&] { return pool->stopped || !pool->jobs.empty(); });
      --pool->idle;
      if (pool->stopped) return;
      Job job = std::move(pool->jobs.front());
      pool->jobs.pop_front();
      self->busy = true;
      lock.unlock();
      std::optional<in_addr> address = pool->lookup(job.name);
      lock.lock();
      self->busy = false;
      if (!pool->stopped) pool->deliver(job.id, address);
    }
  }

  // Caller holds the mutex.
  void AddWorkerIfAllBusy(const std::shared_ptr<Pool>& self) {
    if (idle >= static_cast<int>(jobs.size()) || static_cast<int>(workers.size()) >= maxThreads)
      return;
    auto worker = std::make_shared<Worker>();
    worker->thread = std::thread(&Pool::Run, self, worker);
    workers.push_back(std::move(worker));
  }
};

Resolver::Resolver(asio::io_context& io, Lookup lookup, int maxThreads)
    : io_(io), pool_(std::make_shared<Pool>()) {
  pool_->lookup = std::move(lookup);
  pool_->maxThreads = maxThreads;
  pool_->deliver = [this](unsigned long long id, std::optional<in_addr> address) {
    asio::post(io_, [this, id, address] { Deliver(id, address); });
  };
}

Resolver::~Resolver() { Stop(); }

std::optional<in_addr> Resolver::ParseDotted(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) == 1) return address;
  return std::nullopt;
}

std::optional<in_addr> Resolver::SystemLookup(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* results = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || !results) return std::nullopt;
  const in_addr first = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
  ::freeaddrinfo(results);
  return first;
}

asio::awaitable<std::optional<in_addr>> Resolver::Resolve(std::string name) {
  if (auto address = ParseDotted(name)) co_return address;
  const unsigned long long id = nextId_++;
  {
    // The answer is posted to this thread, so it cannot arrive before the
    // wait below has begun.
    std::lock_guard lock(pool_->mutex);
    pool_->jobs.push_back({id, std::move(name)});
    pool_->AddWorkerIfAllBusy(pool_);
    pool_->wake.notify_one();
  }
  co_return co_await AwaitUi<std::optional<in_addr>>(
      io_.get_executor(), [this, id](Done done) { waiting_.emplace(id, std::move(done)); });
}

void Resolver::Deliver(unsigned long long id, std::optional<in_addr> address) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  Done done = std::move(it->second);
  waiting_.erase(it);
  done(address);
}

void Resolver::Stop() {
  std::vector<std::shared_ptr<Pool::Worker>> workers;
  {
    std::lock_guard lock(pool_->mutex);
    if (pool_->stopped) return;
    pool_->stopped = true;
    pool_->jobs.clear();
    workers.swap(pool_->workers);
  }
  pool_->wake.notify_all();
  for (auto& worker : workers) {
    bool busy;
    {
      std::lock_guard lock(pool_->mutex);
      busy = worker->busy;
    }
    // A busy worker keeps the pool and its own record alive and touches
    // nothing else, so it may finish its look-up after the engine is gone.
    if (busy) {
      worker->thread.detach();
    } else {
      worker->thread.join();
    }
  }
  waiting_.clear();
}

}  // namespace kestrelon
