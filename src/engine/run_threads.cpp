/*
 * Keeps one process-wide count of detached threads under a mutex and wakes waiters whenever it
 * drops, so a caller can block until none is left.
 */
#include "engine/run_threads.h"

#include <condition_variable>
#include <mutex>

namespace qelm::engine {
namespace {

std::mutex count_mutex;
std::condition_variable count_changed;
int running_threads = 0;  // guarded by count_mutex

}  // namespace

void note_run_thread_started() {
    std::lock_guard lock(count_mutex);
    ++running_threads;
}

void note_run_thread_finished() {
    std::lock_guard lock(count_mutex);
    --running_threads;
    count_changed.notify_all();
}

bool wait_for_run_threads(std::chrono::milliseconds timeout) {
    std::unique_lock lock(count_mutex);
    // Returns at once when the count is already zero.
    return count_changed.wait_for(lock, timeout, [] { return running_threads == 0; });
}

}  // namespace qelm::engine
