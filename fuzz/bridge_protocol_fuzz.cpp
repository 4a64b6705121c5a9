// What the bridge reads from the page and what it sends back: an arguments
// text within the limits, then the page's view of the value, plain and in
// ASCII for a script.
#include "fuzz_input.h"
#include "ipc/bridge_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::ipc;
    const auto text = qelm::fuzz::as_text(data, size);
    const auto args = read_arguments_text(text, "qelm_fuzz");
    if (args) {
        (void)page_json_text(*args, false);
        const auto ascii = page_json_text(*args, true);
        for (const unsigned char c : ascii)
            if (c >= 0x80) qelm::fuzz::property_failed("ASCII reply holds a byte past 0x7F");
    }
    // Outside text is repaired into valid UTF-8 before it reaches the page.
    (void)page_json_text(qelm::Json(std::string(text)), true);
    return 0;
}
