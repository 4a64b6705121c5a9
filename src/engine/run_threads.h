// The detached threads of engine runs (output pumps, exit watchers) and the
// start-up cleanup. Nothing joins them; a count of those still running lets
// tests wait until every one has finished before tearing down what they use.
#pragma once

#include <chrono>
#include <thread>
#include <utility>

namespace qelm::engine {

void note_run_thread_started();
void note_run_thread_finished();

// Starts the body on a detached thread. Everything the body captured is
// destroyed before the thread counts itself finished.
// Throws std::system_error, counting nothing, when the system starts no
// thread; the body is then destroyed unrun.
template <class Body>
void start_run_thread(Body body) {
    note_run_thread_started();
    try {
        std::thread([body = std::move(body)]() mutable {
            {
                Body own = std::move(body);
                own();
            }
            note_run_thread_finished();
        }).detach();
    } catch (...) {
        note_run_thread_finished();
        throw;
    }
}

// True once no such thread runs, false when the timeout passed first.
bool wait_for_run_threads(std::chrono::milliseconds timeout);

}  // namespace qelm::engine
