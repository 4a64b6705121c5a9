// posix_spawn's file-action and attribute objects, destroyed with the
// object; error() is the code their initialisation returned.
#pragma once

#include <spawn.h>

namespace qelm::platform::posix {

class SpawnActions {
public:
    // A failed initialisation is kept in error_, not thrown, so error() has to be checked before
    // get() is used.
    SpawnActions() { error_ = posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() {
        // Only an object whose initialisation succeeded (error_ is 0) may be destroyed.
        if (!error_) posix_spawn_file_actions_destroy(&actions_);
    }
    // A copy would lead to the same underlying object being destroyed twice.
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    int error() const { return error_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    int error_ = 0;
};

class SpawnAttributes {
public:
    // Follows the same rule as SpawnActions: check error() first, and keep the object alive until
    // posix_spawn has returned.
    SpawnAttributes() { error_ = posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() {
        if (!error_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    int error() const { return error_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    int error_ = 0;
};

}  // namespace qelm::platform::posix
