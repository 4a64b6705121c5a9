/*
 * Adapts the platform's whole-file reads and writes to string types: failures keep the platform's
 * error text, and bytes are copied unchanged, NULs included.
 */
#include "content/file_io.h"

#include "platform/whole_file.h"

namespace qelm::content {

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    auto bytes = platform::read_file_whole(file);
    if (!bytes) return fail(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

Status write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
    return platform::write_file_whole(file, bytes);
}

}  // namespace qelm::content
