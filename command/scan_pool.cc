#include "command/scan_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tabulon {
namespace {

constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// What the workers share: the next job to take, the jobs done, the jobs
// whose results wait for the calling thread, and the count of workers
// still running. The calling thread waits on `changed` for the last two.
struct Pool {
  std::size_t count = 0;
  const std::function<void(std::size_t, std::size_t)>* work = nullptr;
  bool collecting = false;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> ready;  // under `mutex`
  std::size_t threads_left = 0;    // under `mutex`
};

// What one thread is given: the pool and its own worker number.
struct Worker {
  Pool* pool = nullptr;
  std::size_t number = 0;
};

void* run_worker(void* context) {
  const Worker& worker = *static_cast<const Worker*>(context);
  Pool& pool = *worker.pool;
  for (;;) {
    const std::size_t index = pool.next.fetch_add(1, std::memory_order_relaxed);
    if (index >= pool.count) break;
    (*pool.work)(index, worker.number);
    pool.done.fetch_add(1, std::memory_order_relaxed);
    if (pool.collecting) {
      const std::lock_guard<std::mutex> lock(pool.mutex);
      pool.ready.push_back(index);
      pool.changed.notify_one();
    }
  }
  const std::lock_guard<std::mutex> lock(pool.mutex);
  if (--pool.threads_left == 0) pool.changed.notify_one();
  return nullptr;
}

}  // namespace

unsigned default_job_count() {
  // A machine of more processors than a cpu_set_t holds (1024) refuses
  // the fixed mask with EINVAL: the mask grows until the system takes it.
  for (int processors = CPU_SETSIZE; processors <= 1 << 16; processors *= 2) {
    cpu_set_t* allowed = CPU_ALLOC(processors);
    if (allowed == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, allowed);
    const bool taken = ::sched_getaffinity(0, size, allowed) == 0;
    const int count = taken ? CPU_COUNT_S(size, allowed) : 0;
    const int error = errno;
    CPU_FREE(allowed);
    if (count > 0) return static_cast<unsigned>(count);
    if (taken || error != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void run_in_pool(
    std::size_t count, unsigned jobs,
    const std::function<void(std::size_t index, std::size_t worker)>& work,
    const std::function<void(std::size_t done, std::size_t count)>& progress,
    const std::function<void(std::size_t index)>& collect,
    std::size_t granted) {
  const std::size_t wanted = std::min<std::size_t>(std::max(jobs, 1u), count);
  Pool pool;
  pool.count = count;
  pool.work = &work;
  pool.collecting = static_cast<bool>(collect);
  std::vector<pthread_t> threads;
  // Sized before any thread starts: each thread reads its own entry for
  // as long as it runs.
  std::vector<Worker> workers(wanted > 1 ? wanted : 0);
  if (wanted > 1) {
    threads.reserve(wanted);
    // std::thread would end the process when the system refuses a thread
    // (a pids limit, no memory for its stack): the run goes on with the
    // threads it got, or on the calling thread alone.
    const std::lock_guard<std::mutex> lock(pool.mutex);
    for (std::size_t t = 0; t < std::min(wanted, granted); ++t) {
      pthread_t thread;
      workers[t] = Worker{&pool, t};
      if (::pthread_create(&thread, nullptr, run_worker, &workers[t]) != 0)
        break;
      threads.push_back(thread);
    }
    pool.threads_left = threads.size();
  }
  if (threads.empty()) {
    for (std::size_t index = 0; index < count; ++index) {
      work(index, 0);
      if (collect) collect(index);
      if (progress) progress(index + 1, count);
    }
    if (count == 0 && progress) progress(0, 0);
    return;
  }
  std::vector<std::size_t> taken;
  auto next_progress = std::chrono::steady_clock::now() + PROGRESS_INTERVAL;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.changed.wait_until(lock, next_progress, [&] {
      return !pool.ready.empty() || pool.threads_left == 0;
    });
    // Every index is in `ready` before its worker can end, so once none
    // is left running, what is taken here is the last of them.
    const bool all_done = pool.threads_left == 0;
    taken.swap(pool.ready);
    lock.unlock();
    for (const std::size_t index : taken) collect(index);
    taken.clear();
    if (all_done) break;
    if (std::chrono::steady_clock::now() >= next_progress) {
      if (progress) progress(pool.done.load(std::memory_order_relaxed), count);
      next_progress = std::chrono::steady_clock::now() + PROGRESS_INTERVAL;
    }
    lock.lock();
  }
  for (const pthread_t thread : threads) ::pthread_join(thread, nullptr);
  if (progress) progress(count, count);
}

}  // namespace tabulon
