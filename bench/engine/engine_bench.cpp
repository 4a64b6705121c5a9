// Measures the two byte-heavy steps of the engine commands against the
// command-line tools on the same bytes, in the same run:
// - the SHA-256 check of a 16 MiB map (qelm_install_map) against sha256sum;
// - the level-9 gzip of a 2 MiB stored replay (qelm_read_replay) against
//   gzip -9.
// Prints the median time of each, the throughputs and our ratio to the tool.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "content/map_store.h"
#include "engine/gzip.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Calls work once untimed and then the given number of times, so 15 runs make 16 calls. The count
// must be at least 1, because the result is read from the middle of the list of times.
double median_seconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    work();  // warm the caches
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 15 runs this is index 7, the eighth smallest time; with an even count such as 4 it is
    // index 2, the upper of the two middle times.
    return times[times.size() / 2];
}

// Runs the tool with its output thrown away, without a shell in between.
void run_tool(std::vector<std::string> arguments) {
    // Only standard output is redirected: gzip -c would otherwise write its compressed bytes to
    // the terminal, while the tool's own error messages stay visible on stderr.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers borrow the strings in the by-value vector, which must stay unchanged until the
    // spawn call has returned. The list has to end in a null pointer.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The p form looks the bare tool name up in PATH. Failure comes back as a nonzero return
    // value.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting here makes the measured time cover the tool's whole life, and it reaps the child so
    // repeated runs leave no zombies.
    waitpid(pid, &status, 0);
    // A tool that fails early would give a short, meaningless time, so the whole bench stops with
    // code 2.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(2);
    }
}

qelm::Bytes map_bytes(std::size_t size) {
    // The fixed seed gives the same bytes in every run, so times from separate runs compare. Each
    // 64-bit draw supplies one byte, its lowest 8 bits.
    std::mt19937_64 random(80);
    qelm::Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Replay-like text: one JSON record per game tick with a few orders.
std::string replay_text(std::size_t size) {
    std::mt19937 random(2);
    static const char* orders[] = {"move", "attack", "build", "deploy", "guard", "stop"};
    std::string text = "{\"engine\":\"qelm80z\",\"frames\":[\n";
    for (int tick = 0; text.size() < size; ++tick) {
        text += "{\"tick\":" + std::to_string(tick) + ",\"player\":" + std::to_string(random() % 8) +
                ",\"order\":\"" + orders[random() % 6] + "\",\"x\":" + std::to_string(random() % 256) +
                ",\"y\":" + std::to_string(random() % 256) + "},\n";
    }
    // The loop stops after the record that reaches the size, so the text is cut back to the exact
    // length and its last record may be incomplete.
    text.resize(size);
    return text;
}

void report(const char* what, std::size_t bytes, double ours, double tool, const char* tool_name) {
    double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // Both times cover the same bytes, so the size cancels out: 10 ms for ours against 8 ms for
    // the tool gives 0.8, below the goal.
    double ratio = tool / ours;  // our throughput over the tool's
    std::printf("%-28s ours %8.2f ms %8.1f MiB/s | %-11s %8.2f ms %8.1f MiB/s | ratio %.2f %s\n", what,
                ours * 1e3, mib / ours, tool_name, tool * 1e3, mib / tool, ratio,
                ratio >= 0.9 ? "(goal 0.9 met)" : "(below the goal of 0.9)");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    // The process id in the name keeps benches that run at the same time out of each other's
    // files.
    fs::path folder = fs::temp_directory_path() / ("qelm-engine-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);

    const qelm::Bytes map = map_bytes(16 * 1024 * 1024);
    fs::path map_file = folder / "map.map";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before sha256sum opens it.
    std::ofstream(map_file, std::ios::binary).write(reinterpret_cast<const char*>(map.data()),
                                                    static_cast<std::streamsize>(map.size()));
    std::string digest;
    double ours_sha = median_seconds(runs, [&] { digest = qelm::content::sha256_hex(map); });
    double tool_sha = median_seconds(runs, [&] { run_tool({"sha256sum", map_file.string()}); });

    const std::string replay = replay_text(2 * 1024 * 1024);
    fs::path replay_file = folder / "replay.json";
    std::ofstream(replay_file, std::ios::binary) << replay;
    std::size_t compressed = 0;
    double ours_gzip = median_seconds(runs, [&] {
        auto bytes = qelm::engine::gzip_file(replay_file);
        // The result is checked on two levels, the call and then the value inside it; if either is
        // absent the size is 0, and the summary prints 0 bytes.
        compressed = bytes && bytes->has_value() ? (*bytes)->size() : 0;
    });
    double tool_gzip = median_seconds(runs, [&] { run_tool({"gzip", "-9", "-c", replay_file.string()}); });

    std::printf("runs %d (median of each); tool times include starting the tool\n", runs);
    report("sha-256 of a 16 MiB map", map.size(), ours_sha, tool_sha, "sha256sum");
    report("gzip -9 of a 2 MiB replay", replay.size(), ours_gzip, tool_gzip, "gzip -9");
    std::printf("replay compressed to %zu bytes (%.1f%%)\n", compressed,
                100.0 * static_cast<double>(compressed) / static_cast<double>(replay.size()));
    fs::remove_all(folder);
    return 0;
}
