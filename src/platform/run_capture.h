// Runs a program to its end and captures everything it prints: used for the
// engine's campaign probe and the registry tool of retail detection.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace qelm::platform {

struct CapturedRun {
    // The exit code read as a signed 32-bit number; a process ended by a
    // signal reports 128 plus the signal's number. Nothing when the time
    // limit ran out and the process was killed.
    std::optional<int> exit_code;
    bool timed_out = false;
    std::string standard_output;  // bytes, as printed
    std::string standard_error;
};

// Starts the program with the arguments, the launcher's own environment and
// current folder, no standard input and no console window, reads standard
// output and standard error at the same time (so a program that fills one of
// them never stalls) and waits for it to end. With a time limit, a program
// still running when it passes is killed together with the processes it
// started, and the run reports timed_out. The error is the operating
// system's text when the program cannot be started.
Result<CapturedRun> run_and_capture(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    std::optional<std::chrono::milliseconds> time_limit);

}  // namespace qelm::platform
