// command/scan_pool.h: the fixed pool of threads that reads the sources.
//
// Owns the threads of a run: how many there are by default, how they
// share the work (each takes the next index from one atomic counter, so a
// long file holds up only its own thread), and how the calling thread
// hears how far they are. Knows nothing of files: a job is an index, and
// the caller stores each job's result at its index, so the merged result
// never depends on which thread ran what or when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tabulon {

// The threads a run uses when -j is not given: the processors this
// process may run on (its affinity mask, as nproc counts them), at least
// one.
[[nodiscard]] unsigned default_job_count();

// Runs work(index, worker) once for every index in [0, count). With
// `jobs` 1 (or a single job) everything runs on the calling thread and no
// thread is started; otherwise min(jobs, count) threads run the work while
// the calling thread waits. `worker` numbers the thread that runs the
// job, below min(jobs, count) (0 on the calling thread), so that the
// caller can keep one workspace per worker: no two jobs with the same
// worker ever run at once. Threads that the system refuses (a limit on
// processes or memory) are done without: the work goes to those it
// grants, or to the calling thread when it grants none.
// `progress(done, count)` is called on the calling thread now and then
// while the work goes on (after each job when the calling thread does the
// work, else about ten times a second), and a last time with done ==
// count; it may be empty. `collect(index)`, when not empty, is called on
// the calling thread once for each job soon after it is done (right after
// it, when the calling thread does the work), in the order the jobs
// finished, so that the caller can take each job's result while the others
// still run, on a thread of its own rather than on the workers. `work`
// must be safe to run on several threads at once for different indexes.
// Returns when every job is done and collected and every thread joined.
// `granted` bounds the threads started, as a system that
// refuses the rest would: a test's stand-in for a limit it cannot set
// reliably (a limit on memory refuses threads only when nearly all of it
// is gone).
void run_in_pool(
    std::size_t count, unsigned jobs,
    const std::function<void(std::size_t index, std::size_t worker)>& work,
    const std::function<void(std::size_t done, std::size_t count)>& progress,
    const std::function<void(std::size_t index)>& collect = {},
    std::size_t granted = SIZE_MAX);

}  // namespace tabulon
