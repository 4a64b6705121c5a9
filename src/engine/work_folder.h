// The temporary working folder of one engine run: `<prefix>` and 6 random
// letters and digits in the temporary-files folder, private to the user.
// Whoever holds it removes it, with everything in it, when letting it go.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace qelm::engine {

inline constexpr std::string_view spawn_folder_prefix = "qelm80z-spawn-";
inline constexpr std::string_view replay_folder_prefix = "qelm80z-replay-";

class WorkFolder {
public:
    // Creates a new folder (mode 0700); a name that exists is drawn again.
    static Result<WorkFolder> create(const std::filesystem::path& temp_dir, std::string_view prefix);

    WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    WorkFolder& operator=(WorkFolder&& other) noexcept;
    ~WorkFolder() { remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
    void remove();
    std::filesystem::path path_;
};

}  // namespace qelm::engine
