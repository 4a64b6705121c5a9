/*
 * Selects one of two sets of the same functions at compile time: one consults the environment and
 * the arguments, the other returns constants.
 */
#include "main/test_hooks.h"

#include <cstdlib>

namespace qelm::launcher {

#ifdef QELM_TEST_HOOKS

// getenv gives null for an unset variable, which forced_failure_from reads as none.
ForcedFailure forced_failure_from_environment() { return forced_failure_from(std::getenv("QELM_TEST_FAIL")); }

bool automation_requested(std::span<const std::string> arguments) {
    return has_argument(arguments, kAutomationArgument);
}

#else

ForcedFailure forced_failure_from_environment() { return ForcedFailure::none; }

bool automation_requested(std::span<const std::string>) { return false; }

#endif

}  // namespace qelm::launcher
