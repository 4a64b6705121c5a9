// A public key text, and a signature text checked against fixed data and a
// fixed key. Input: key text, NUL, signature text.
#include "fuzz_input.h"
#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::update;
    const auto [key_text, signature] = qelm::fuzz::split_at_nul(qelm::fuzz::as_text(data, size));
    const auto key = parse_minisign_public_key(key_text);
    static const MinisignPublicKey fixed_key{};
    static const std::uint8_t signed_data[] = {'q', 'e', 'l', 'm'};
    (void)verify_minisign(signed_data, signature, key ? *key : fixed_key);
    return 0;
}
