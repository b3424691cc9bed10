/*
 * Sends small jobs through run_in_pool and checks, from what the callbacks record, which index
 * ran, on which thread, and how it was reported and collected. What several workers write is
 * atomic or held under a mutex; what progress and collect write is plain, since both run on the
 * calling thread. The last test narrows its own thread's affinity and puts it back at the end.
 */
#include "command/scan_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tabulon {
namespace {

TEST(RunInPool, EveryIndexRunsOnceWhateverTheThreadCount) {
  struct Case {
    std::size_t count;
    unsigned jobs;
  };
  // The pairs take both ways through the pool: {0, 8} and {1, 8} give a min(jobs, count) of 0 and
  // 1 and start no thread, while {5, 64} asks for five threads, not 64.
  const Case cases[] = {{0, 1}, {0, 8},    {1, 8}, {7, 1},
                        {7, 3}, {1000, 8}, {5, 64}};
  const std::thread::id caller = std::this_thread::get_id();
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " jobs " << c.jobs);
    std::vector<std::atomic<int>> runs(c.count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::map<std::size_t, std::thread::id> worker_threads;
    bool one_thread_per_worker = true;
    bool workers_below_jobs = true;
    std::size_t last_done = 0;
    bool done_only_grows = true;
    // Each job is collected once, after it ran, on the calling thread.
    std::vector<int> collected(c.count);
    bool collected_after_run = true;
    bool collected_by_caller = true;
    run_in_pool(
        c.count, c.jobs,
        [&](std::size_t index, std::size_t worker) {
          runs[index].fetch_add(1);
          const std::lock_guard<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
          // A worker number is one thread's for the whole run.
          const auto [slot, added] =
              worker_threads.emplace(worker, std::this_thread::get_id());
          // emplace leaves an entry that is already there, so `slot` holds the first thread seen
          // with this number, and a second thread under it turns the flag false for good.
          one_thread_per_worker = one_thread_per_worker &&
                                  slot->second == std::this_thread::get_id();
          workers_below_jobs =
              workers_below_jobs && worker < std::max(1u, c.jobs);
        },
        [&](std::size_t done, std::size_t count) {
          EXPECT_EQ(c.count, count);
          // Two timed reports may find the same count done, so equal values pass and only a step
          // back fails.
          done_only_grows = done_only_grows && done >= last_done;
          last_done = done;
        },
        [&](std::size_t index) {
          ++collected[index];
          collected_after_run = collected_after_run && runs[index].load() == 1;
          collected_by_caller =
              collected_by_caller && std::this_thread::get_id() == caller;
        });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(1, runs[i].load()) << i;
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(1, collected[i]) << i;
    EXPECT_TRUE(collected_after_run);
    EXPECT_TRUE(collected_by_caller);
    EXPECT_TRUE(one_thread_per_worker);
    EXPECT_TRUE(workers_below_jobs);
    EXPECT_EQ(c.count, last_done);
    EXPECT_TRUE(done_only_grows);
    EXPECT_LE(threads.size(), std::max<std::size_t>(1, c.jobs));
    if (c.jobs == 1 && c.count > 0) {
      EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads);
    }
  }
}

// A bound of 0 starts no thread and the calling thread does all 200 jobs; a bound of 2 leaves them
// to at most two threads though 200 are wanted.
TEST(RunInPool, ThreadsTheSystemRefusesLeaveTheWorkToFewer) {
  for (const std::size_t granted : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(granted);
    std::vector<std::atomic<int>> runs(200);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::size_t last_done = 0;
    run_in_pool(
        runs.size(), 200,
        [&](std::size_t index, std::size_t) {
          runs[index].fetch_add(1);
          const std::lock_guard<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
        },
        [&](std::size_t done, std::size_t) { last_done = done; }, {}, granted);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(1, runs[i].load()) << i;
    }
    EXPECT_EQ(runs.size(), last_done);
    if (granted == 0) {
      EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads);
    } else {
      // Not an equality: one thread may take every index before the other gets its first.
      EXPECT_LE(threads.size(), granted);
      EXPECT_EQ(0u, threads.count(std::this_thread::get_id()));
    }
  }
}

// Job 0 holds its thread until a progress call comes with work still open, so a pool that reported
// only at the end would hang here. At least one thread must start: on the calling thread, job 0
// would spin before the first report could release it.
TEST(RunInPool, ProgressRunsOnTheCallingThreadWhileWorkGoesOn) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> release{false};
  std::size_t calls_before_release = 0;
  run_in_pool(
      4, 4,
      [&](std::size_t index, std::size_t) {
        if (index == 0) {
          while (!release.load()) std::this_thread::yield();
        }
      },
      [&](std::size_t done, std::size_t count) {
        EXPECT_EQ(caller, std::this_thread::get_id());
        if (done < count) {
          ++calls_before_release;
          release.store(true);
        }
      });
  EXPECT_GE(calls_before_release, 1u);
}

// The default is what the process may run on, not what the machine has:
// with the affinity cut to one processor, and then to two where there
// are two, the count follows.
TEST(DefaultJobCount, FollowsTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(0, ::sched_getaffinity(0, sizeof allowed, &allowed));
  EXPECT_EQ(static_cast<unsigned>(CPU_COUNT(&allowed)), default_job_count());
  // The allowed numbers may have gaps or start above 0, so the smaller masks are built from this
  // list and not from 0 and 1.
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  for (std::size_t count = 1;
       count <= std::min<std::size_t>(2, processors.size()); ++count) {
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(processors[i], &fewer);
    ASSERT_EQ(0, ::sched_setaffinity(0, sizeof fewer, &fewer));
    EXPECT_EQ(count, default_job_count());
  }
  ASSERT_EQ(0, ::sched_setaffinity(0, sizeof allowed, &allowed));
}

}  // namespace
}  // namespace tabulon
