/*
 * Serves the map commands: testing for, reading and installing maps kept under their digest, and
 * reading a map file dropped on the launcher. The three store commands first pass the digest
 * through check_map_digest, because map_file builds a file name from it without looking at it
 * again. They then go through maps_folder, so even a query creates the folder. The dropped map is
 * read from the path the user gave and never touches the store.
 */
#include "content/map_store.h"

#include "content/unicode_text.h"
#include "platform/path_text.h"
#include "platform/replace_file.h"
#include "platform/sha256.h"
#include "platform/whole_file.h"
#include "shell/app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

fs::path map_file(const fs::path& folder, std::string_view digest) {
    return folder / (std::string(digest) + ".map");
}

}  // namespace

// Only 0-9 and a-f pass, so a digest that reaches map_file holds no separator or dot and names a
// file directly inside the maps folder. Upper case is refused too, which gives each digest a
// single spelling.
Status check_map_digest(std::string_view digest) {
    if (digest.size() != 64) return fail("invalid map digest");
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return fail("invalid map digest");
    return {};
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    // Each byte gives two digits, high half first: 0xA7 becomes 'a' (10) and '7'. The 32 bytes of
    // a SHA-256 fill the 64 characters reserved.
    for (std::uint8_t byte : platform::sha256(bytes)) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

Result<fs::path> maps_folder(const platform::AppPaths& paths) {
    fs::path folder = paths.data_dir / "maps";
    if (auto created = platform::create_folders(folder); !created) return pass_on(created);
    return folder;
}

Result<std::optional<Bytes>> read_installed_map(const platform::AppPaths& paths, std::string_view digest) {
    auto folder = maps_folder(paths);
    if (!folder) return pass_on(folder);
    constexpr std::string_view too_large = "map file too large";
    auto bytes = platform::read_file_whole(
        map_file(*folder, digest), {.limit = installed_map_read_limit, .too_large_text = std::string(too_large)});
    // The oversize failure is recognised by its text, so the read and this comparison must share
    // the one constant. Other read failures, such as a file that does not exist, count as no map.
    if (!bytes && bytes.error() == too_large) return pass_on(bytes);
    if (!bytes) return std::optional<Bytes>();
    return std::optional<Bytes>(std::move(*bytes));
}

// For example "maps/x.MAP/" is judged by "x.MAP" and passes, "a.b.yrm" passes by its last dot, and
// ".map" fails because its only dot comes first.
bool has_map_extension(const fs::path& path) {
    // The last component: a trailing separator or "." names no new one.
    fs::path last;
    for (const fs::path& element : path)
        if (!element.empty() && element != ".") last = element;
    std::string name = platform::path_display_text(last);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string_view extension = std::string_view(name).substr(dot + 1);
    return equals_ignoring_ascii_case(extension, "yrm") || equals_ignoring_ascii_case(extension, "mpr") ||
           equals_ignoring_ascii_case(extension, "map");
}

CommandResult qelm_has_map(CommandContext& context, std::string sha256) {
    if (auto valid = check_map_digest(sha256); !valid) return pass_on(valid);
    auto folder = maps_folder(context.app.paths());
    if (!folder) return pass_on(folder);
    std::error_code error;
    // An error while looking up the file is dropped and answers false, so the page sees a map it
    // cannot reach as not installed.
    return Json(fs::is_regular_file(map_file(*folder, sha256), error));
}

// The page can meet three outcomes: a failure for a bad digest, folder trouble or an oversized
// file, null when the map cannot be read, and otherwise the bytes.
CommandResult qelm_read_map(CommandContext& context, std::string sha256) {
    if (auto valid = check_map_digest(sha256); !valid) return pass_on(valid);
    auto map = read_installed_map(context.app.paths(), sha256);
    if (!map) return pass_on(map);
    if (!*map) return Json(nullptr);
    return bytes_value(std::move(**map));
}

CommandResult qelm_install_map(CommandContext& context, std::string sha256, Bytes bytes) {
    if (auto valid = check_map_digest(sha256); !valid) return pass_on(valid);
    // The bytes are hashed before anything is created or written, so a mismatch leaves the store
    // as it was. The plain string comparison works because check_map_digest has already ruled out
    // upper case.
    if (sha256_hex(bytes) != sha256) return fail("map digest mismatch");
    auto folder = maps_folder(context.app.paths());
    if (!folder) return pass_on(folder);
    // Installing a digest that is already there replaces the file with the same content, so
    // repeating the command does no harm.
    if (auto wrote = platform::write_file_replacing(map_file(*folder, sha256), bytes); !wrote)
        return pass_on(wrote);
    return Json(nullptr);
}

CommandResult qelm_read_dropped_map(CommandContext&, std::string text) {
    const fs::path path = platform::path_from_utf8(text);
    if (!has_map_extension(path)) return fail("invalid_map", ErrorKind::code);
    // The metadata first: a file over the limit is refused as such even when
    // it could not be read, and a pipe or a device named like a map is never
    // opened.
    std::error_code metadata_error;
    auto metadata = fs::status(path, metadata_error);
    if (metadata_error) return fail_system(platform::io_error_text(metadata_error));
    // A file of exactly 16,777,216 bytes is accepted and one byte more is refused. A directory
    // skips the size test and goes on to the read, whose result decides the answer; other kinds of
    // file end as invalid_map.
    if (fs::is_regular_file(metadata)) {
        auto size = fs::file_size(path, metadata_error);
        if (metadata_error) return fail_system(platform::io_error_text(metadata_error));
        if (size > dropped_map_limit) return fail("map_too_large", ErrorKind::code);
    } else if (!fs::is_directory(metadata)) {
        return fail("invalid_map", ErrorKind::code);
    }
    // Still only a regular file, read without blocking and never past the
    // limit and one byte, should the path have changed since.
    auto bytes = platform::read_file_whole(
        path, {.limit = dropped_map_limit, .too_large_text = "map_too_large", .too_large_kind = ErrorKind::code});
    if (!bytes) return pass_on(bytes);
    return bytes_value(std::move(*bytes));
}

}  // namespace qelm::content
