/*
 * Checks each character before converting, so a second sign, a space or trailing text never
 * reaches std::from_chars.
 */
#include <charconv>

#include "update/https_get.h"

namespace qelm::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Digits alone can still overflow: 18446744073709551616 is one too large and gives nullopt.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

}  // namespace qelm::update
