#include "platform/whole_file.h"

#include <algorithm>
#include <vector>

namespace qelm::platform {

namespace {

// Reads up to `most` bytes from the current position, in steps, into memory
// that grows with what was read. More than `most` bytes available: the first
// most + 1 are returned, so the caller can tell.
Result<Bytes> read_steps(InputFile& input, std::uint64_t most) {
    // A reported size is only a hint: a sparse file may claim terabytes.
    constexpr std::uint64_t trusted_reserve = 1 << 20;
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(std::min({input.size(), most, trusted_reserve})));
    std::vector<char> buffer(65536);
    for (;;) {
        const std::uint64_t room = most == UINT64_MAX ? most : most + 1 - bytes.size();
        if (room == 0) break;
        auto got = input.read(std::span(buffer.data(), static_cast<std::size_t>(
                                                           std::min<std::uint64_t>(buffer.size(), room))));
        if (!got) return pass_on(got);
        if (*got == 0) break;
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + *got);
    }
    return bytes;
}

}  // namespace

Result<Bytes> read_file_whole(const std::filesystem::path& file, const ReadLimit& limit) {
    auto input = InputFile::open(file);
    if (!input) return pass_on(input);
    if (input->size() > limit.limit) return fail(limit.too_large_text, limit.too_large_kind);
    auto bytes = read_steps(*input, limit.limit);
    // The file may have grown since it was opened.
    if (bytes && bytes->size() > limit.limit) return fail(limit.too_large_text, limit.too_large_kind);
    return bytes;
}

Result<Bytes> read_file_tail(const std::filesystem::path& file, std::uint64_t most) {
    auto input = InputFile::open(file);
    if (!input) return pass_on(input);
    if (input->size() > most)
        if (auto moved = input->seek(input->size() - most); !moved) return pass_on(moved);
    auto bytes = read_steps(*input, most);
    // Grown since it was opened: keep the first `most` bytes read.
    if (bytes && bytes->size() > most) bytes->resize(static_cast<std::size_t>(most));
    return bytes;
}

Status create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail_system(io_error_text(error));
    return {};
}

}  // namespace qelm::platform
