// What the bridge reads from the page and what it sends back: a message text
// (before the first NUL; "@ID@" in it stands for the id of the bytes after
// the NUL, staged beside it), an arguments text within the limits, then the
// reply texts and the page's view of the value, plain and in ASCII for a
// script.
#include <string>

#include "fuzz_input.h"
#include "ipc/bridge_protocol.h"

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

void read_message(std::string_view input) {
    using namespace qelm::ipc;
    const auto [text, bytes] = qelm::fuzz::split_at_nul(input);
    StagedBytes staged;
    const std::string id = staged.stage(qelm::Bytes(bytes.begin(), bytes.end()));
    std::string message(text);
    for (auto at = message.find("@ID@"); at != std::string::npos; at = message.find("@ID@", at + id.size()))
        message.replace(at, 4, id);
    auto invocation = read_invocation(message, kToken, staged);
    if (!invocation) {
        (void)reply_text(qelm::pass_on(invocation), staged);
        return;
    }
    (void)reply_text(std::move(invocation->args), staged);
}

}  // namespace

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
    read_message(text);
    return 0;
}
