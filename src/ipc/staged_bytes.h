// Byte arrays that cross between the page and the native side beside the
// bridge's message texts: the page hands large arrays over before its
// message names them, and takes large results after the reply names them.
// Each id is good for one use. Not locked: the shell touches it from one
// thread (its main thread) only.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace qelm::ipc {

// 128 random bits in hexadecimal.
std::string random_hex_id();

class StagedBytes {
public:
    using Clock = std::chrono::steady_clock;
    // Bytes nobody takes within this time (a page that reloaded in between)
    // are dropped.
    static constexpr std::chrono::seconds kLifetime{60};

    // Keeps bytes to be taken once; returns their id.
    std::string stage(Bytes bytes, Clock::time_point now = Clock::now());
    // The bytes staged under this id, once.
    std::optional<Bytes> take(std::string_view id);
    // Drops the bytes staged longer ago than their lifetime.
    void drop_stale(Clock::time_point now = Clock::now());
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Bytes bytes;
        Clock::time_point staged_at;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace qelm::ipc
