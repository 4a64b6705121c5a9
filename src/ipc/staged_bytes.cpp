/*
 * Keeps byte arrays under random ids until they are taken or dropped as stale; the sweep runs with
 * each new staging, not on a timer.
 */
#include "ipc/staged_bytes.h"

#include <cstdint>
#include <random>

namespace qelm::ipc {

std::string random_hex_id() {
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        // The lowest four bits come first, so a word of 0x1A becomes "a1000000".
        for (int i = 0; i < 8; ++i, bits >>= 4) id += digits[bits & 15];
    }
    return id;
}

std::string StagedBytes::stage(Bytes bytes, Clock::time_point now) {
    drop_stale(now);
    std::string id = random_hex_id();
    entries_[id] = Entry{std::move(bytes), now};
    return id;
}

std::optional<Bytes> StagedBytes::take(std::string_view id) {
    auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    Bytes bytes = std::move(found->second.bytes);
    entries_.erase(found);
    return bytes;
}

void StagedBytes::drop_stale(Clock::time_point now) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        // An entry exactly 60 seconds old stays. Erasing invalidates its iterator, so the loop
        // goes on from the one erase returns.
        if (now - entry->second.staged_at > kLifetime) entry = entries_.erase(entry);
        else ++entry;
    }
}

}  // namespace qelm::ipc
