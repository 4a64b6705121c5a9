// Whole-file reads and writes with the operating system's error texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/json.h"
#include "base/result.h"

namespace qelm::platform {

// An input/output error's display text, as the operating system words it.
std::string io_error_text(const std::error_code& error);
std::string errno_text(int error);

enum class FileAccess { shared, owner_only };

// Creates the file, or truncates it when it exists, and writes every byte.
// owner_only creates it readable and writable by the user alone.
Status write_file_whole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                        FileAccess access = FileAccess::shared);
Status write_file_whole(const std::filesystem::path& file, std::string_view text,
                        FileAccess access = FileAccess::shared);

// A regular file open for reading, closed with the object. Opening refuses a
// folder, a pipe or a device without blocking on it. Not inherited by started
// processes.
class InputFile {
public:
    static Result<InputFile> open(const std::filesystem::path& file);
    InputFile(InputFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    // The size the system reported when the file was opened.
    std::uint64_t size() const { return size_; }
    // Up to buffer.size() bytes; 0 at the end of the file; or the system's text.
    Result<std::size_t> read(std::span<char> buffer);
    // Moves the read position to `offset` bytes from the start.
    Status seek(std::uint64_t offset);

private:
    InputFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

// Reads the whole file. Only regular files are read (a folder, a pipe or a
// device is refused without blocking), and a file longer than `limit` bytes
// fails with `too_large_text`, after reading at most limit + 1 bytes. The
// size the system reports is never trusted for more than refusing early: the
// bytes are read in steps, and memory grows only with what was read.
struct ReadLimit {
    std::uint64_t limit = UINT64_MAX;
    std::string too_large_text = "file too large";
    ErrorKind too_large_kind = ErrorKind::own;
};
Result<Bytes> read_file_whole(const std::filesystem::path& file, const ReadLimit& limit = {});

// The last `most` bytes of a regular file (all of it when shorter), read in
// steps; never more than `most` bytes however large the file claims to be.
Result<Bytes> read_file_tail(const std::filesystem::path& file, std::uint64_t most);

// A file open for writing, closed with the object. Not inherited by started
// processes.
class OutputFile {
public:
    // Created, or truncated when it exists.
    static Result<OutputFile> create_truncated(const std::filesystem::path& file);
    // Created new: fails when anything of that name exists, a link included,
    // so nothing is ever written through a name someone else placed.
    static Result<OutputFile> create_new(const std::filesystem::path& file, FileAccess access);
    OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
    // Writes every byte, or fails with the system's text.
    Status write_all(std::string_view bytes);
    // Closes the file now, reporting what the system says of it.
    Status close();

private:
    explicit OutputFile(int fd) : fd_(fd) {}
    int fd_;
};

// Creates one new folder that only the user may enter (mode 0700 on POSIX).
// False when something of that name exists already.
Result<bool> create_private_folder(const std::filesystem::path& folder);

// Creates the folder with its missing parents; the error is the system's text.
Status create_folders(const std::filesystem::path& folder);

}  // namespace qelm::platform
