// The async runtime of the commands: a fixed set of worker threads for the
// asynchronous commands, and a separate blocking pool for the long disk and
// process work that some of them hand off, so that such work never starves
// the workers: a worker never waits for the blocking pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qelm::ipc {

// Threads that run submitted tasks in order of submission. With a growth
// limit above the start count it adds a thread whenever every thread is busy,
// up to that limit; when the system gives no more threads, the ones there
// take the task in turn, and submit throws only when there are none. A task
// that throws ends, the thread goes on. Threads are joined when the pool is
// destroyed.
class ThreadPool {
public:
    ThreadPool(std::size_t threads, std::size_t max_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    std::vector<std::thread> threads_;         // guarded by mutex_
    std::size_t idle_ = 0;                     // guarded by mutex_
    std::size_t max_threads_;
    bool stopping_ = false;                    // guarded by mutex_
};

class Runtime {
public:
    Runtime();

    // Runs an asynchronous command's task on a worker.
    void spawn(std::function<void()> task) { workers_.submit(std::move(task)); }

    // Runs blocking work on the blocking pool. Nobody waits for it: the work
    // itself delivers its outcome (an asynchronous command's answer).
    void run_blocking(std::function<void()> work) { blocking_.submit(std::move(work)); }

private:
    ThreadPool workers_;
    ThreadPool blocking_;
};

}  // namespace qelm::ipc
