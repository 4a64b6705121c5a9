// Finding the user's retail game folder by itself: an ordered list of
// candidate folders (install paths from the registry, common install folders
// on drives C to G, four folders of the user's home) searched breadth-first
// for a folder that passes the retail folder test, entering only subfolders
// whose names hold a keyword, within a depth limit and a budget of folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_style.h"
#include "platform/app_paths.h"

namespace qelm::content {

using platform::PathStyle;
using platform::native_path_style;

// The eight registry keys asked for an InstallPath, in order.
std::vector<std::string> retail_registry_keys();

// The candidate that one `reg query <key> /v InstallPath` output gives: the
// value of the first line holding REG_SZ, or the folder holding it when the
// value names an .exe file.
std::optional<std::string> registry_candidate(std::string_view reg_output);

// The Windows path without its last component; nothing for a bare name.
std::optional<std::string> windows_parent_path(std::string_view path);

// Runs one registry query for a key path; nothing when it could not run.
using RegistryQuery = std::function<std::optional<std::string>(std::string_view key_path)>;

// The ordered candidate list, duplicates kept: the registry candidates, then
// (Windows only: Linux has no drive letters) the thirty drive folders, then
// the user's Downloads, Desktop, Documents and Games folders under
// USERPROFILE on Windows or HOME on Linux, when that variable is set.
std::vector<std::string> retail_candidates(PathStyle style, const RegistryQuery& query,
                                           const platform::EnvLookup& env);

// Whether a folder name holds one of the search keywords once lower-cased.
bool folder_name_has_keyword(std::string_view name);

struct RetailSearchLimits {
    std::size_t folder_budget = 4000;  // folders examined in the whole search
    int deepest_listed = 3;            // folders deeper than this are not listed
};

using FolderTest = std::function<bool(const std::filesystem::path&)>;

// The first folder, breadth-first from the candidates (each at depth 0), that
// passes the test; nothing when none does within the limits.
std::optional<std::filesystem::path> search_retail(const std::vector<std::string>& candidates,
                                                   const FolderTest& is_retail,
                                                   RetailSearchLimits limits = {});

// The search over this system's candidates, as display text.
std::optional<std::string> detect_retail_folder(const FolderTest& is_retail);

}  // namespace qelm::content
