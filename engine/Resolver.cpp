/*
 * Resolves host names to one address, answering IP literals at once and handing other names to a
 * pool of worker threads that block in the system look-up. Resolve queues a job under the pool
 * mutex and parks its continuation in waiting_ under the job's id. A worker takes the job, looks
 * it up without the lock and passes the answer to deliver, which posts Deliver onto the
 * io_context, so waiting_ is only touched on that thread. The pool is shared with the workers so
 * it outlives a Resolver that stops while look-ups are still running.
 */
#include "engine/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/AsyncUi.h"
#include "model/HostRecord.h"

namespace kestrelon {

// jobs, workers, idle, stopped and each worker's busy flag are read and written under mutex.
struct Resolver::Pool {
  struct Job {
    unsigned long long id;
    std::string name;
    int family;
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
  // The number of workers waiting for a job, compared with the queue length when deciding on a new
  // thread.
  int idle = 0;
  bool stopped = false;
  // Set while running; answers are posted only under the mutex and before stopped.
  std::function<void(unsigned long long, std::optional<Address>)> deliver;

  static void Run(std::shared_ptr<Pool> pool, std::shared_ptr<Worker> self) {
    std::unique_lock lock(pool->mutex);
    for (;;) {
      ++pool->idle;
      // idle is counted only around the wait, so a worker counts as idle only while it can take a
      // job.
      pool->wake.wait(lock, [&] { return pool->stopped || !pool->jobs.empty(); });
      --pool->idle;
      // On stop a waiting worker leaves at once, even with jobs still queued.
      if (pool->stopped) return;
      Job job = std::move(pool->jobs.front());
      pool->jobs.pop_front();
      self->busy = true;
      // The lock is released for the look-up so Resolve and other workers can go on during a slow
      // one.
      lock.unlock();
      std::optional<Address> address = pool->lookup(job.name, job.family);
      lock.lock();
      self->busy = false;
      // After Stop nothing is delivered, since deliver reaches into the Resolver.
      if (!pool->stopped) pool->deliver(job.id, address);
    }
  }

  // Caller holds the mutex.
  void AddWorkerIfAllBusy(const std::shared_ptr<Pool>& self) {
    // A thread is added only when queued jobs outnumber idle workers and the pool is below
    // maxThreads: with 2 jobs, 1 idle worker and 3 of 4 threads, a fourth starts.
    if (idle >= static_cast<int>(jobs.size()) || static_cast<int>(workers.size()) >= maxThreads)
      return;
    auto worker = std::make_shared<Worker>();
    // The thread holds shared pointers to the pool and its own record, so both live as long as it
    // runs.
    worker->thread = std::thread(&Pool::Run, self, worker);
    workers.push_back(std::move(worker));
  }
};

Resolver::Resolver(asio::io_context& io, Lookup lookup, int maxThreads)
    : io_(io), pool_(std::make_shared<Pool>()) {
  pool_->lookup = std::move(lookup);
  pool_->maxThreads = maxThreads;
  // deliver runs on a worker thread with the mutex held; posting moves Deliver onto io_'s thread.
  pool_->deliver = [this](unsigned long long id, std::optional<Address> address) {
    asio::post(io_, [this, id, address] { Deliver(id, address); });
  };
}

Resolver::~Resolver() { Stop(); }

std::optional<Resolver::Address> Resolver::ParseLiteral(const std::string& text) {
  in_addr dotted{};
  // inet_pton accepts only the full four-part dotted form; ntohl turns the network-order value
  // into the host-order number address_v4 takes.
  if (::inet_pton(AF_INET, text.c_str(), &dotted) == 1)
    return asio::ip::address_v4(ntohl(dotted.s_addr));
  std::error_code error;
  const auto v6 = asio::ip::make_address_v6(text, error);
  if (!error) return v6;
  return std::nullopt;
}

std::optional<Resolver::Address> Resolver::SystemLookup(const std::string& name, int family) {
  addrinfo hints{};
  hints.ai_family = family == Ipv4Only ? AF_INET : family == Ipv6Only ? AF_INET6 : AF_UNSPEC;
  // With either family allowed, AI_ADDRCONFIG limits the results to families this machine has
  // addresses for.
  hints.ai_flags = family == AnyFamily ? AI_ADDRCONFIG : 0;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* results = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || !results) return std::nullopt;
  asio::ip::udp::endpoint first;
  // Only the first result is used; the copy is capped at sizeof(sockaddr_in6) so it stays within
  // the endpoint's storage, and the endpoint reads the family from the copied sockaddr.
  std::memcpy(first.data(), results->ai_addr,
              std::min<std::size_t>(results->ai_addrlen, sizeof(sockaddr_in6)));
  ::freeaddrinfo(results);
  return first.address();
}

asio::awaitable<std::optional<Resolver::Address>> Resolver::Resolve(std::string name, int family) {
  // A literal never reaches the pool.
  if (auto address = ParseLiteral(name)) co_return address;
  // Ids only grow, so each answer matches its own waiter.
  const unsigned long long id = nextId_++;
  {
    // The answer is posted to this thread, so it cannot arrive before the
    // wait below has begun.
    std::lock_guard lock(pool_->mutex);
    pool_->jobs.push_back({id, std::move(name), family});
    pool_->AddWorkerIfAllBusy(pool_);
    pool_->wake.notify_one();
  }
  // The continuation waits in waiting_ under id until Deliver calls it or Stop drops it.
  co_return co_await AwaitUi<std::optional<Address>>(
      io_.get_executor(), [this, id](Done done) { waiting_.emplace(id, std::move(done)); });
}

void Resolver::Deliver(unsigned long long id, std::optional<Address> address) {
  auto it = waiting_.find(id);
  // An answer whose waiter is gone, as after Stop, is ignored.
  if (it == waiting_.end()) return;
  // Moved out and erased before the call, so done may start another Resolve that adds to waiting_.
  Done done = std::move(it->second);
  waiting_.erase(it);
  done(address);
}

void Resolver::Stop() {
  std::vector<std::shared_ptr<Pool::Worker>> workers;
  {
    std::lock_guard lock(pool_->mutex);
    // A second Stop, as from the destructor after an explicit one, returns at once.
    if (pool_->stopped) return;
    pool_->stopped = true;
    pool_->jobs.clear();
    // Swapped out so the workers can be joined or detached without holding the mutex.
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
  // Every pending continuation is dropped without being called.
  waiting_.clear();
}

}  // namespace kestrelon
