#include "ipc/runtime.h"

#include <algorithm>

namespace qelm::ipc {

ThreadPool::ThreadPool(std::size_t threads, std::size_t max_threads)
    : max_threads_(std::max(threads, max_threads)) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) thread.join();
}

void ThreadPool::submit(std::function<void()> task) {
    // Woken under the lock: the task may end, and its answer let the pool's
    // owner destroy the pool, before a notification made after unlocking.
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (...) {
            // No thread to be had: the threads there are take the task in
            // turn. With none at all, nobody would: give it back.
            if (threads_.empty()) {
                queue_.pop_back();
                throw;
            }
        }
    }
    wake_.notify_one();
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping and drained
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // A task that throws ends itself, never the pool's thread.
        try {
            task();
        } catch (...) {
        }
        lock.lock();
    }
}

Runtime::Runtime() : workers_(4, 4), blocking_(1, 64) {}

}  // namespace qelm::ipc
