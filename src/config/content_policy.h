// Adding sources to a content-security policy's directives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm::config {

// Appends `sources` to the directive `name` of `policy`. A directive the
// policy does not name is added at its end as `name 'self' <sources>`, so the
// page's own files stay allowed. Directives are written back joined by "; ".
// With no sources the policy is returned unchanged.
std::string add_policy_sources(std::string_view policy, std::string_view name,
                               const std::vector<std::string>& sources);

}  // namespace qelm::config
