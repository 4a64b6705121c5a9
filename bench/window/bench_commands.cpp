// The bench build's entry: the launcher with its own table, whose
// qelm_page_ready notes how long after QELM_BENCH_T0_NS (CLOCK_REALTIME, ns)
// the page got ready.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands/command_table.h"
#include "commands/page_ready.h"
#include "main/launcher.h"
#include "main/startup.h"

namespace qelm::launcher {

namespace {

// Reads the wall clock because the start stamp was taken outside this process and arrives through
// the environment.
double realtime_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

CommandResult bench_page_ready(CommandContext& context) {
    static bool reported = false;
    // Only the first call prints, so a page that reports ready again adds no second line.
    if (!reported) {
        reported = true;
        const char* t0 = std::getenv("QELM_BENCH_T0_NS");
        // Both sides are brought to milliseconds: a stamp of 5000000000 ns and a clock at 5250 ms
        // print 250.0.
        if (t0) std::printf("bench ready_ms=%.1f\n", realtime_ms() - std::atof(t0) / 1e6);
        std::fflush(stdout);
    }
    return ipc::qelm_page_ready(context);
}

std::span<const ipc::CommandRow> bench_commands() {
    // The returned span points into this vector, so it is static and outlives the call.
    static const std::vector<ipc::CommandRow> rows = [] {
        std::vector<ipc::CommandRow> table;
        for (const ipc::CommandRow& row : ipc::command_table()) {
            // The replaced row keeps its place, name and mode; only the body changes.
            if (row.name == "qelm_page_ready") table.push_back({row.name, row.mode, ipc::bind_body(bench_page_ready)});
            else table.push_back(row);
        }
        return table;
    }();
    return rows;
}

}  // namespace

}  // namespace qelm::launcher

int main(int argc, char** argv) {
    qelm::launcher::run_launcher(qelm::launcher::argument_list(argc, argv), qelm::launcher::bench_commands());
    // _exit skips the stdio flush and static destructors, so buffered output has to be written out
    // first.
    std::fflush(nullptr);
    _exit(0);
}
