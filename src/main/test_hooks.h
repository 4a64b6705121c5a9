// The launcher's test hooks: start-up failures forced through the
// environment variable QELM_TEST_FAIL, and `--automation`, which lets a
// WebDriver control the web view and turns the single instance off. Compiled
// in only when the build is configured with QELM_TEST_HOOKS; otherwise both
// are ignored, so the launcher users run has neither.
#pragma once

#include <span>
#include <string>

#include "main/startup.h"

namespace qelm::launcher {

// The forced failure QELM_TEST_FAIL asks for; always none without the hooks.
ForcedFailure forced_failure_from_environment();

// True when `--automation` is among the arguments; always false without the
// hooks.
bool automation_requested(std::span<const std::string> arguments);

}  // namespace qelm::launcher
