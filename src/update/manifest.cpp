/*
 * Parses the JSON without exceptions and copies out the general fields, then those of the one
 * platform entry asked for; the first problem ends the work with its own message. text_field
 * checks presence and type for each value, so parse_manifest only passes its errors on. Entries
 * for other platforms are not looked at, so a wrong field in one does no harm here.
 */
#include "update/manifest.h"

#include "base/json.h"

namespace qelm::update {
namespace {

Result<std::string> text_field(const Json& object, const char* key, bool required) {
    auto found = object.find(key);
    // JSON null counts as missing. An optional field then gives an empty text, but a value of
    // another type is an error even there.
    if (found == object.end() || found->is_null()) {
        if (required) return fail(std::string("the update manifest has no `") + key + "`");
        return std::string();
    }
    if (!found->is_string())
        return fail(std::string("the update manifest's `") + key + "` is not a text");
    return found->get<std::string>();
}

}  // namespace

// Fixed at compile time: an x86-64 build running under emulation still asks for the x86-64
// package.
std::string_view platform_key() {
#if defined(_WIN32)
    return "windows-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-x86_64";
#endif
}

Result<UpdateManifest> parse_manifest(std::string_view text, std::string_view platform) {
    Json document = Json::parse(text, nullptr, false);
    // With exceptions off, a syntax error comes back as a discarded value.
    if (document.is_discarded() || !document.is_object())
        return fail("the update manifest is not a JSON object");
    UpdateManifest manifest;
    auto version = text_field(document, "version", true);
    if (!version) return pass_on(version);
    manifest.version = *version;
    auto notes = text_field(document, "notes", false);
    if (!notes) return pass_on(notes);
    manifest.notes = *notes;
    auto date = text_field(document, "pub_date", false);
    if (!date) return pass_on(date);
    manifest.pub_date = *date;

    auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object())
        return fail("the update manifest has no `platforms`");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return fail("the update manifest has no entry for " + std::string(platform));
    auto url = text_field(*entry, "url", true);
    if (!url) return pass_on(url);
    manifest.url = *url;
    auto signature = text_field(*entry, "signature", true);
    if (!signature) return pass_on(signature);
    manifest.signature = *signature;
    return manifest;
}

}  // namespace qelm::update
