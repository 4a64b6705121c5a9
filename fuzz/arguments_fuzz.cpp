// The page's arguments text as the dispatcher reads it, then every argument
// kind decoded from whatever object came out.
#include "fuzz_input.h"
#include "ipc/arguments.h"
#include "ipc/bridge_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::ipc;
    const auto args = read_arguments_text(qelm::fuzz::as_text(data, size), "qelm_fuzz");
    if (!args) return 0;
    const std::string_view keys[] = {"path", "bytes", "size", "on", "labels", "missing"};
    for (const auto key : keys) {
        (void)StringArg{key}.decode(*args, "qelm_fuzz");
        (void)BytesArg{key}.decode(*args, "qelm_fuzz");
        (void)UnsignedArg{key}.decode(*args, "qelm_fuzz");
        (void)BoolArg{key}.decode(*args, "qelm_fuzz");
        (void)OptionalBoolArg{key}.decode(*args, "qelm_fuzz");
        (void)TrayLabelsArg{key}.decode(*args, "qelm_fuzz");
    }
    return 0;
}
