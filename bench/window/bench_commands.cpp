// The bench build's commands: the launcher's table, with qelm_page_ready
// noting how long after QELM_BENCH_T0_NS (CLOCK_REALTIME, ns) the page got
// ready.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ipc/page_ready.h"
#include "main/launcher_commands.h"

namespace qelm::launcher {

namespace {

double realtime_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

CommandResult bench_page_ready(CommandContext& context) {
    static bool reported = false;
    if (!reported) {
        reported = true;
        const char* t0 = std::getenv("QELM_BENCH_T0_NS");
        if (t0) std::printf("bench ready_ms=%.1f\n", realtime_ms() - std::atof(t0) / 1e6);
        std::fflush(stdout);
    }
    return ipc::qelm_page_ready(context);
}

}  // namespace

std::span<const ipc::CommandRow> launcher_commands() {
    static const std::vector<ipc::CommandRow> rows = [] {
        std::vector<ipc::CommandRow> table;
        for (const ipc::CommandRow& row : ipc::command_table()) {
            if (row.name == "qelm_page_ready") table.push_back({row.name, row.mode, ipc::bind_body(bench_page_ready)});
            else table.push_back(row);
        }
        return table;
    }();
    return rows;
}

}  // namespace qelm::launcher
