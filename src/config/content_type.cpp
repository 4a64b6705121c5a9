/*
 * Maps a file name to a content type by its last extension, looked up in a fixed table, with a
 * generic binary type for whatever the table does not hold.
 */
#include "config/content_type.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qelm::config {

std::string content_type_for(std::string_view file_path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
    }};
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    // Cutting the folders off keeps their dots from counting: "/v1.2/readme" has no extension.
    std::string_view name = file_path.substr(file_path.rfind('/') + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string extension(name.substr(dot + 1));
    // The table's keys are lower case, so "LOGO.PNG" has to be looked up as "png".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (const auto& [known, type] : kTypes)
        if (known == extension) return std::string(type);
    return "application/octet-stream";
}

}  // namespace qelm::config
