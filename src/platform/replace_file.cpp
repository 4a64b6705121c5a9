/*
 * Creates a side file in the target's folder, fills it, and on commit closes it and moves it over
 * the target. The write and copy functions go through this path, so returning early on an error
 * leaves the target as it was and lets the destructor remove the side file. done_ records that no
 * removal is owed any more.
 */
#include "platform/replace_file.h"

#include <atomic>
#include <string>
#include <vector>

#include "platform/process_identity.h"

namespace qelm::platform {
namespace {

// The process and a count of its side files: unique among the processes
// writing beside each other now.
std::string unique_part() {
    // Atomic because threads may ask at once. In process 4321 the first results are 4321-1 and
    // 4321-2.
    static std::atomic<std::uint64_t> count{0};
    return std::to_string(current_process_id()) + "-" + std::to_string(++count);
}

}  // namespace

Result<SideFile> SideFile::create(const std::filesystem::path& target, FileAccess access,
                                  std::optional<std::filesystem::path> stem) {
    const std::filesystem::path name = stem.value_or(target.filename());
    std::string last_error;
    // A name taken already (left over by a process long gone whose id came
    // round again, or placed there by someone else) is skipped.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path side = target.parent_path() / name;
        // With target data/a.json and part 4321-1 this gives data/a.json.4321-1.part. Sharing the
        // target's folder keeps the later move from crossing into another folder's file system.
        side += "." + unique_part() + std::string(side_file_suffix);
        auto file = OutputFile::create_new(side, access);
        if (file) return SideFile(std::move(side), target, std::move(*file));
        last_error = file.error();
        std::error_code ignored;
        // Another name helps only when this one was taken. If nothing is at the path, the cause
        // lies elsewhere, such as a missing folder, and its error is returned. A dangling link
        // counts as taken, since symlink_status does not follow it.
        if (!std::filesystem::exists(std::filesystem::symlink_status(side, ignored))) break;
    }
    return fail(last_error);
}

// The source is marked done, so its destructor does not remove the file the new object now owns.
SideFile::SideFile(SideFile&& other) noexcept
    : side_(std::move(other.side_)), target_(std::move(other.target_)), file_(std::move(other.file_)),
      done_(std::exchange(other.done_, true)) {}

SideFile::~SideFile() {
    if (done_) return;
    // Closed before the removal, since some systems refuse to delete an open file.
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(side_, ignored);
}

Status SideFile::commit() {
    // Closing first lets a late write error stop the move before the target is replaced. done_ is
    // set only after both steps succeed.
    if (auto closed = file_->close(); !closed) return closed;
    if (auto moved = replace_file(side_, target_); !moved) return moved;
    done_ = true;
    return {};
}

Status write_file_replacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            FileAccess access) {
    return write_file_replacing(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), access);
}

Status write_file_replacing(const std::filesystem::path& target, std::string_view text, FileAccess access) {
    auto side = SideFile::create(target, access);
    if (!side) return pass_on(side);
    if (auto wrote = side->write_all(text); !wrote) return wrote;
    return side->commit();
}

Status copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target) {
    auto input = InputFile::open(source);
    if (!input) return pass_on(input);
    auto side = SideFile::create(target);
    if (!side) return pass_on(side);
    std::vector<char> buffer(65536);
    for (;;) {
        auto got = input->read(buffer);
        if (!got) return pass_on(got);
        // Zero bytes mark the end of the source; an empty source gives an empty target.
        if (*got == 0) break;
        if (auto wrote = side->write_all(std::string_view(buffer.data(), *got)); !wrote) return wrote;
    }
    return side->commit();
}

}  // namespace qelm::platform
