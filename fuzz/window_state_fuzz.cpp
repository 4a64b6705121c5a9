// The window-state file: read under a label, then written back over the same
// text with that state.
#include <string>

#include "fuzz_input.h"
#include "shell/gtk/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::shell::gtk;
    const std::string text(qelm::fuzz::as_text(data, size));
    const auto state = parse_window_state(text, "main");
    if (!state) return 0;
    const auto written = window_state_text(text, "main", *state);
    if (!parse_window_state(written, "main")) qelm::fuzz::property_failed("written state does not read back");
    return 0;
}
