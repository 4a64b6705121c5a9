#include "engine/status_relay.h"

namespace qelm::engine {

std::shared_ptr<StatusRelay> StatusRelay::create(shell::App& app, int pumps, RelayLimits limits) {
    return std::make_shared<StatusRelay>(app, pumps, limits);
}

void StatusRelay::push_line(std::string line) {
    std::unique_lock lock(mutex_);
    // An empty queue always takes the line, however long it is.
    changed_.wait(lock, [&] {
        return finished_ || queue_.empty() ||
               (queue_.size() < limits_.lines && queued_bytes_ + line.size() <= limits_.bytes);
    });
    if (finished_) return;
    queued_bytes_ += line.size();
    queue_.push_back({"qelm://status", Json(std::move(line))});
    post_delivery(lock);
}

void StatusRelay::pump_ended() {
    std::lock_guard lock(mutex_);
    --open_pumps_;
    changed_.notify_all();
}

void StatusRelay::finish(int code, std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, grace, [&] { return open_pumps_ <= 0; });
    finished_ = true;
    queue_.push_back({"qelm://exit", Json(code)});
    changed_.notify_all();  // pumps still waiting for room drop their lines
    post_delivery(lock);
}

// One delivery at a time is posted or in flight; what queues meanwhile goes
// with the next. Posted outside the lock: a shell may run the task at once.
void StatusRelay::post_delivery(std::unique_lock<std::mutex>& lock) {
    if (delivering_) return;
    delivering_ = true;
    lock.unlock();
    app_.post_after_pending([relay = shared_from_this()] { relay->deliver(); });
}

void StatusRelay::deliver() {
    std::vector<shell::Event> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        queued_bytes_ = 0;
        changed_.notify_all();
    }
    (void)app_.emit_all(batch, [relay = shared_from_this()] { relay->delivery_ran(); });
}

void StatusRelay::delivery_ran() {
    std::unique_lock lock(mutex_);
    delivering_ = false;
    if (!queue_.empty()) post_delivery(lock);
}

}  // namespace qelm::engine
