/*
 * Runs a numbered batch of work over a bounded set of threads. The threads draw indexes from a
 * shared counter, so a slow item holds up only its own thread, while the caller wakes at intervals
 * to report progress and then joins them. When one thread is enough, the caller does the work
 * itself.
 */
#include "graph/scan_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tabulon {
namespace {

constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

}  // namespace

unsigned default_job_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

void run_in_pool(
    std::size_t count, unsigned jobs,
    const std::function<void(std::size_t index)>& work,
    const std::function<void(std::size_t done, std::size_t count)>& progress) {
  // 8 jobs for 3 items make 3 threads; 0 jobs count as 1.
  const std::size_t thread_count =
      std::min<std::size_t>(std::max(jobs, 1u), count);
  if (thread_count <= 1) {
    for (std::size_t index = 0; index < count; ++index) {
      work(index);
      if (progress) progress(index + 1, count);
    }
    if (count == 0 && progress) progress(0, 0);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t threads_left = thread_count;
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (std::size_t t = 0; t < thread_count; ++t) {
    threads.emplace_back([&] {
      for (;;) {
        // Relaxed order is enough: fetch_add hands out an index once, and the joins publish the
        // results.
        const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
        if (index >= count) break;
        work(index);
        done.fetch_add(1, std::memory_order_relaxed);
      }
      const std::lock_guard<std::mutex> lock(mutex);
      if (--threads_left == 0) finished.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, PROGRESS_INTERVAL,
                              [&] { return threads_left == 0; })) {
      if (progress) {
        // Unlocked during the callback, so that finishing threads can count themselves out
        // meanwhile.
        lock.unlock();
        progress(done.load(std::memory_order_relaxed), count);
        lock.lock();
      }
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (progress) progress(count, count);
}

}  // namespace tabulon
