// The page's share of one run's output. Status lines queue here in their
// order and reach the page in batches: one main-loop task and one delivery
// for everything queued meanwhile, run after the answers and window events
// the main loop has pending. One delivery is in flight at a time: the next
// is posted only once the page has run the last, so what the page has not
// yet run never piles up ahead of an answer in its queue, and batches grow
// with the page's pace. The queue is bounded, and a pump waits while it is
// full, so an engine that floods its output is slowed to the page's pace
// rather than filling the launcher's memory. The run's `qelm://exit` goes
// through the same queue, after every line read before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"

namespace qelm::engine {

struct RelayLimits {
    std::size_t lines = 4096;         // queued lines at most
    std::size_t bytes = 1024 * 1024;  // and their bytes at most
};

class StatusRelay : public std::enable_shared_from_this<StatusRelay> {
public:
    // `pumps`: how many output pumps feed the relay.
    static std::shared_ptr<StatusRelay> create(shell::App& app, int pumps, RelayLimits limits = {});

    // A pump's line, queued once there is room. Dropped once the run's exit
    // has been queued.
    void push_line(std::string line);
    // A pump has read its stream to the end.
    void pump_ended();
    // Queues `qelm://exit` with the code after every line: once every pump
    // has ended, or after `grace` when something the engine left behind
    // still holds its output open. Lines after it are dropped.
    void finish(int code, std::chrono::milliseconds grace);

    StatusRelay(shell::App& app, int pumps, RelayLimits limits) : app_(app), limits_(limits), open_pumps_(pumps) {}

private:
    void post_delivery(std::unique_lock<std::mutex>& lock);
    void deliver();          // main thread
    void delivery_ran();     // main thread

    shell::App& app_;
    const RelayLimits limits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<shell::Event> queue_;  // guarded by mutex_
    std::size_t queued_bytes_ = 0;     // guarded by mutex_
    bool delivering_ = false;          // guarded by mutex_: a delivery is posted or in flight
    int open_pumps_;                   // guarded by mutex_
    bool finished_ = false;            // guarded by mutex_
};

}  // namespace qelm::engine
