#include "content/file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace qelm::content {
namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string os_text(int error) { return std::generic_category().message(error); }

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    errno = 0;
    std::unique_ptr<std::FILE, CloseFile> stream(std::fopen(file.c_str(), "rb"));
    if (!stream) return fail(os_text(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, stream.get());
        content.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(stream.get())) return fail(os_text(errno));
    return content;
}

Status write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
    errno = 0;
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    if (!stream) return fail(os_text(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    const int write_error = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!written) return fail(os_text(write_error));
    if (!closed) return fail(os_text(errno));
    return {};
}

}  // namespace qelm::content
