// Waiting for work handed to the runtime's blocking pool. A job that throws
// (it should not) fails the command with the runtime's description of it
// instead of taking the worker down.
#pragma once

#include <exception>
#include <future>
#include <string>

#include "ipc/result.h"

namespace qelm::ipc {

// R is a Result type: the job's own result, or the failed job's description.
template <class R>
R wait_for_job(std::future<R> job) {
    try {
        return job.get();
    } catch (const std::exception& error) {
        return fail(std::string("background task failed: ") + error.what());
    } catch (...) {
        return fail("background task failed");
    }
}

}  // namespace qelm::ipc
