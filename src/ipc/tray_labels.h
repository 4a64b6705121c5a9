#pragma once

#include <optional>
#include <string>

namespace qelm {

// The tray menu's texts, kept current by the page.
struct TrayLabels {
    std::string status;
    std::string open;
    std::optional<std::string> search;
    std::string quit;
};

}  // namespace qelm
