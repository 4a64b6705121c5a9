// The Windows build of the self-update: libcurl and OpenSSL (Ed25519,
// BLAKE2b), on which the download and the signature check rest, have no
// mingw builds here, so this build can neither fetch nor verify nor install
// a package. Each step fails with one clear text; nothing unverified is ever
// started.
#include "update/https_get.h"
#include "update/minisign.h"
#include "update/updater.h"

namespace qelm::update {
namespace {

constexpr const char* unavailable = "self-update is not available in this build";

}  // namespace

Result<HttpsResponse> https_get(const std::string&, const HttpsLimits&, std::string_view,
                                const ChunkSink&) {
    return fail(unavailable);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view) { return fail(unavailable); }

Status verify_minisign(std::span<const std::uint8_t>, std::string_view, const MinisignPublicKey&) {
    return fail(unavailable);
}

Status start_installer(const Bytes&, const std::filesystem::path&) { return fail(unavailable); }

}  // namespace qelm::update
