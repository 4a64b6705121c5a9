#include "platform/whole_file.h"

namespace qelm::platform {

Result<Bytes> read_file_whole(const std::filesystem::path& file, const ReadLimit& limit) {
    auto input = InputFile::open(file);
    if (!input) return fail(input.error());
    if (input->size() > limit.limit) return fail(limit.too_large_text);

    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(input->size()));
    char buffer[65536];
    for (;;) {
        auto got = input->read(buffer);
        if (!got) return fail(got.error());
        if (*got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + *got);
        // The file may have grown since it was opened.
        if (bytes.size() > limit.limit) return fail(limit.too_large_text);
    }
    return bytes;
}

Status create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(io_error_text(error));
    return {};
}

}  // namespace qelm::platform
