// The parts of start-up that need no display: reading the command line, the
// context-creation thread with its large stack, and how a failed start ends
// the process.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qelm::launcher {

inline constexpr std::string_view kHiddenArgument = "--hidden";
inline constexpr std::string_view kAutomationArgument = "--automation";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// True when an argument equals `flag` byte for byte (the program's own path
// included in the search).
bool has_argument(std::span<const std::string> arguments, std::string_view flag);

// Runs `work` on a thread of its own with an 8 MiB stack and waits for it.
// Fails with "unable to create thread with 8MiB stack: <system error>" when
// the thread cannot be created; `creation_error` stands in for the system's
// answer (0: ask the system).
Status run_on_large_stack(const std::function<void()>& work, int creation_error = 0);

// A start-up failure forced for tests through QELM_TEST_FAIL: "thread" (the
// context thread cannot be created), "context" (building the context fails).
enum class ForcedFailure { none, thread, context };
ForcedFailure forced_failure_from(const char* value);

// Writes the message on one line to the standard error stream and ends the
// process with exit code 101.
[[noreturn]] void abandon_start_up(const std::string& message);

std::vector<std::string> argument_list(int argc, char** argv);

}  // namespace qelm::launcher
