/*
 * Creates and deletes the private folder of a run, with an empty path marking an object that owns
 * nothing.
 */
#include "engine/work_folder.h"

#include <random>

#include "platform/whole_file.h"

namespace qelm::engine {

Result<WorkFolder> WorkFolder::create(const std::filesystem::path& temp_dir, std::string_view prefix) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 6; ++i) name += alphabet[pick(source)];
        std::filesystem::path folder = temp_dir / name;
        auto created = platform::create_private_folder(folder);
        // A failure ends the search at once; a false result means the name was taken, so the loop
        // draws another.
        if (!created) return pass_on(created);
        if (*created) return WorkFolder(folder);
    }
    return fail("cannot find a free name for the working folder");
}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
    // The folder held so far is deleted before the new one is taken over, so without this check a
    // self-move would delete the folder being kept.
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void WorkFolder::remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

}  // namespace qelm::engine
