// launcher.json as read from disk; whatever reads well writes back into a
// text that reads to the same settings.
#include "content/launcher_settings.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::content;
    const auto settings = parse_launcher_settings(qelm::fuzz::as_text(data, size));
    if (!settings) return 0;
    const auto text = serialize_launcher_settings(*settings);
    if (!text) return 0;
    const auto again = parse_launcher_settings(*text);
    if (!again) qelm::fuzz::property_failed("written settings do not read back");
    const auto text_again = serialize_launcher_settings(*again);
    if (!text_again || *text_again != *text) qelm::fuzz::property_failed("settings change on a second round");
    return 0;
}
