// The launcher's self-update: the manifest at the update endpoint, a newer
// version than the running one, the package downloaded whole with progress
// and checked against the minisign public key, and its installer started.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/managed_state.h"
#include "base/result.h"
#include "shell/app.h"
#include "update/https_get.h"
#include "update/manifest.h"

namespace qelm::update {

// The whole manifest request, answer included, must end within this time.
inline constexpr std::chrono::seconds default_manifest_deadline{60};
// The package download fails when it stays below this rate for the window.
inline constexpr MinimumRate default_package_min_rate{1024, std::chrono::seconds(60)};

struct UpdaterSettings {
    std::string endpoint;    // the manifest's https address, requested as written
    std::string public_key;  // minisign public key (file text or base64 line)
    std::string current_version;
    std::string platform{platform_key()};
    HttpsLimits http;
    std::chrono::seconds manifest_deadline = default_manifest_deadline;
    MinimumRate package_min_rate = default_package_min_rate;
    std::uint64_t max_manifest_bytes = 1 << 20;
    std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
    // Where the installer is written out, in a private folder of its own.
    std::filesystem::path temp_dir;
};

// The offered update for the running version, or nullopt when the endpoint
// answers 204 or offers no newer version.
Result<std::optional<UpdateManifest>> check_for_update(const UpdaterSettings& settings);

// Each chunk's progress: bytes so far (this chunk included) and the
// announced length.
using Progress = std::function<void(std::uint64_t got, std::optional<std::uint64_t> total)>;

// Downloads the package whole and checks its signature; the bytes only when
// they verify.
Result<Bytes> download_update(const UpdateManifest& update, const UpdaterSettings& settings,
                              const Progress& progress);

// The body of qelm_update_fetch: check, download with `qelm://update-progress`
// events, and keep the verified package in `pending`, replacing what it held.
// Answers the version, or null when nothing is offered.
Result<Json> fetch_update(shell::App& app, PendingUpdate& pending, const UpdaterSettings& settings);

// Writes the package into a new private folder and starts it; success once
// the installer runs.
using InstallerStart = std::function<Status(const Bytes& package, const std::filesystem::path& temp_dir)>;
Status start_installer(const Bytes& package, const std::filesystem::path& temp_dir);

// The body of qelm_update_install: refuses while a game runs, installs the
// kept update (its signature checked again) and ends the application with
// code 0 once the installer has started. A failed installation keeps the
// update for another try.
Result<Json> install_update(shell::App& app, Running& running, PendingUpdate& pending,
                            const UpdaterSettings& settings,
                            const InstallerStart& start = start_installer);

}  // namespace qelm::update
