/*
 * Reports a broken property on stderr, then raises SIGABRT through abort.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace qelm::fuzz {

void property_failed(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

}  // namespace qelm::fuzz
