// The async runtime of the commands: a fixed set of worker threads for the
// asynchronous commands, and a separate blocking pool for the long disk and
// process work that some of them hand off, so that such work never starves
// the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace qelm::ipc {

// Threads that run submitted tasks in order of submission. With a growth
// limit above the start count it adds a thread whenever every thread is busy,
// up to that limit. Threads are joined when the pool is destroyed.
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

    // Runs blocking work on the blocking pool; the caller waits on the future.
    template <class F>
    auto run_blocking(F work) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        auto future = task->get_future();
        blocking_.submit([task] { (*task)(); });
        return future;
    }

private:
    ThreadPool workers_;
    ThreadPool blocking_;
};

}  // namespace qelm::ipc
