// Replacing a file in one step through a side file of its own, so that
// readers see either the old content or the new, never a part, and two
// writers (threads or processes) never share a side file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/whole_file.h"

namespace qelm::platform {

// Moves `side` over `target`, replacing it. On Windows with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so the move
// is on disk when it returns. The error is the system's text; the side file
// then stays.
Status replace_file(const std::filesystem::path& side, const std::filesystem::path& target);

// Side files end with this; whatever is left of one (a write cut short by the
// end of the process) is never read as content.
inline constexpr std::string_view side_file_suffix = ".part";

// A new file beside its target that becomes the target when committed. Its
// name is `stem` (the target's own name unless given), a dot, a name unique
// to this write, and ".part". It is created exclusively: an existing file, a
// link or a pipe of that name is never opened, and the next unique name is
// tried instead. A side file not committed is removed with the object, also
// when the move over the target failed.
class SideFile {
public:
    static Result<SideFile> create(const std::filesystem::path& target, FileAccess access = FileAccess::shared,
                                   std::optional<std::filesystem::path> stem = std::nullopt);
    SideFile(SideFile&& other) noexcept;
    SideFile& operator=(SideFile&&) = delete;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile();

    const std::filesystem::path& path() const { return side_; }
    Status write_all(std::string_view bytes) { return file_->write_all(bytes); }
    // Closes the side file and moves it over the target.
    Status commit();

private:
    SideFile(std::filesystem::path side, std::filesystem::path target, OutputFile file)
        : side_(std::move(side)), target_(std::move(target)), file_(std::move(file)) {}
    std::filesystem::path side_;
    std::filesystem::path target_;
    std::optional<OutputFile> file_;
    bool done_ = false;
};

// Writes the bytes through a side file of this write's own and moves it over
// the target.
Status write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            FileAccess access = FileAccess::shared);
Status write_file_replacing(const std::filesystem::path& target, std::string_view text,
                            FileAccess access = FileAccess::shared);

// Copies a regular file (a link, pipe or device is refused without blocking)
// through a side file and moves the copy over the target.
Status copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace qelm::platform
