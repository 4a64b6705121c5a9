// The three records that commands and shell callbacks share for the life of
// the process. Created empty before anything can run; never destroyed before
// the process ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/child_process.h"
#include "base/json.h"

namespace qelm {

// The single engine slot. Only a launch fills it; only the run's exit watcher
// empties it. `run_id` tells a run's watcher whether the slot still holds its
// own run.
struct Running {
    std::mutex mutex;
    std::unique_ptr<platform::ChildProcess> child;  // guarded by mutex
    std::uint64_t run_id = 0;                        // guarded by mutex
    // Exit codes of runs whose ended record a launch replaced before their
    // watcher saw the end, by run id; each watcher takes its own.
    std::map<std::uint64_t, int> replaced_exits;     // guarded by mutex
};

// Set by qelm_page_ready; cleared only when the page's web process dies
// (page_process_gone), since a dead page cannot answer a close request.
struct PageReady {
    std::atomic<bool> ready{false};
};

// An update that was downloaded and verified, kept for installation.
struct DownloadedUpdate {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;
    Bytes package;
};

struct PendingUpdate {
    std::mutex mutex;
    std::optional<DownloadedUpdate> update;  // guarded by mutex
};

struct ManagedState {
    Running running;
    PageReady page_ready;
    PendingUpdate pending;
};

}  // namespace qelm
