/*
 * Carries an update from the manifest to a started installer in two separate steps. The fetch step
 * asks the endpoint, downloads the offered package, verifies it and stores it with its signature
 * in the shared pending state. The install step takes that stored package under the same mutex,
 * verifies it again and hands it to the installer. Both steps go through one verification path,
 * which checks the signature before it reads the version out of it.
 */
#include "update/updater.h"

#include "config/semantic_version.h"
#include "update/minisign.h"
#include "update/signed_version.h"

namespace qelm::update {
namespace {

// What the updater needs before it may ask the network anything.
struct ReadySettings {
    MinisignPublicKey key;
    config::SemanticVersion current;
};

// Runs before each request, so bad settings fail without network traffic. The download has no use
// for the parsed version itself, but a malformed one would fail in check_signed_version after the
// whole transfer; here it fails first.
Result<ReadySettings> prepare(const UpdaterSettings& settings) {
    if (!settings.endpoint.starts_with("https://"))
        return fail("the update endpoint is not an https address");
    auto key = parse_minisign_public_key(settings.public_key);
    if (!key) return pass_on(key);
    auto current = config::parse_semantic_version(settings.current_version);
    if (!current) return fail("the running version is not a valid version");
    return ReadySettings{*key, *current};
}

// Works on a copy, so the caller's own limits stay as they were. With version 0.1.4 and no user
// agent set, the request goes out as "qelm80z-launcher/0.1.4".
HttpsLimits limits_for(const UpdaterSettings& settings, std::uint64_t max_bytes) {
    HttpsLimits limits = settings.http;
    limits.max_bytes = max_bytes;
    if (limits.user_agent.empty()) limits.user_agent = "qelm80z-launcher/" + settings.current_version;
    return limits;
}

// The package's signature, and the version it was signed for: the offered
// one, newer than the running one.
Status verify_package(const Bytes& package, const std::string& signature, const std::string& version,
                      const MinisignPublicKey& key, const std::string& running) {
    // The order matters: the version is read from the trusted comment, which means nothing until
    // the signature over it has verified.
    Status verified = verify_minisign(package, signature, key);
    if (!verified) return verified;
    return check_signed_version(signature, version, running);
}

}  // namespace

Result<std::optional<UpdateManifest>> check_for_update(const UpdaterSettings& settings) {
    auto ready = prepare(settings);
    if (!ready) return pass_on(ready);
    // Filled by the sink below whatever the status is, so it must not be parsed before the status
    // checks.
    std::string body;
    HttpsLimits limits = limits_for(settings, settings.max_manifest_bytes);
    limits.deadline = settings.manifest_deadline;
    auto response = https_get(settings.endpoint, limits,
                              "the update manifest",
                              [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t>) {
                                  body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                  return true;
                              });
    if (!response) return pass_on(response);
    // Must come before the range check: 204 lies within 200 to 299, and its empty body would
    // otherwise reach parse_manifest and turn "no update" into an error.
    if (response->status == 204) return std::optional<UpdateManifest>();
    // Any success: a proxy or cache may answer 203 with the same document.
    if (response->status < 200 || response->status > 299)
        return fail("the update manifest request failed with status " + std::to_string(response->status));
    auto manifest = parse_manifest(body, settings.platform);
    if (!manifest) return pass_on(manifest);
    auto offered = config::parse_semantic_version(manifest->version);
    if (!offered) return fail("the update manifest's version is not a valid version");
    // An equal or older offer is a normal answer, not a failure. Build metadata does not count, so
    // 1.0.0+b is not offered to a running 1.0.0+a.
    if (config::compare_precedence(*offered, ready->current) <= 0) return std::optional<UpdateManifest>();
    return std::optional<UpdateManifest>(std::move(*manifest));
}

Result<Bytes> download_update(const UpdateManifest& update, const UpdaterSettings& settings,
                              const Progress& progress) {
    auto ready = prepare(settings);
    if (!ready) return pass_on(ready);
    Bytes package;
    std::uint64_t got = 0;
    HttpsLimits limits = limits_for(settings, settings.max_package_bytes);
    // A minimum rate takes the place of the manifest's deadline: a large package may take long on
    // a slow line, as long as it keeps moving.
    limits.min_rate = settings.package_min_rate;
    auto response = https_get(update.url, limits,
                              "the update package",
                              [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total) {
                                  package.insert(package.end(), chunk.begin(), chunk.end());
                                  got += chunk.size();
                                  progress(got, total);
                                  return true;
                              });
    if (!response) return pass_on(response);
    if (response->status < 200 || response->status > 299)
        return fail("the update download failed with status " + std::to_string(response->status));
    // The bytes leave this function only past this check; on failure they are dropped with the
    // local vector.
    Status verified =
        verify_package(package, update.signature, update.version, ready->key, settings.current_version);
    if (!verified) return pass_on(verified);
    return package;
}

Result<Json> fetch_update(shell::App& app, PendingUpdate& pending, const UpdaterSettings& settings) {
    auto offered = check_for_update(settings);
    if (!offered) return pass_on(offered);
    // The first star opens the Result, the second the optional inside it: a failed check has
    // already returned, and an empty optional becomes null.
    if (!*offered) return Json(nullptr);
    const UpdateManifest& update = **offered;

    // The total is sent as null when no length was announced, so a listener must be ready for
    // progress without a known end.
    auto package = download_update(update, settings, [&](std::uint64_t got, std::optional<std::uint64_t> total) {
        Json payload = {{"got", got}, {"total", total ? Json(*total) : Json(nullptr)}};
        (void)app.emit("qelm://update-progress", payload);
    });
    if (!package) return pass_on(package);

    std::string version = update.version;
    {
        // Locked just for the store, not for the download, so an install is not held up by a
        // running transfer. A fetch that fails returns earlier and leaves the previously kept
        // update in place.
        std::lock_guard lock(pending.mutex);
        pending.update = DownloadedUpdate{update.version, update.notes,  update.pub_date,
                                          update.url,     update.signature, std::move(*package)};
    }
    return Json(version);
}

Result<Json> install_update(shell::App& app, Running& running, PendingUpdate& pending,
                            const UpdaterSettings& settings, const InstallerStart& start) {
    {
        // This lock ends with the block, before the pending one is taken, so the two are not held
        // together here and need no fixed order.
        std::lock_guard lock(running.mutex);
        if (running.child) return fail("a game is running");
    }
    // Held until the function returns, so a fetch that finishes meanwhile cannot swap the package
    // between its verification and the installer's start.
    std::lock_guard lock(pending.mutex);
    if (!pending.update) return fail("no update downloaded");
    // No request is made here, so the key is parsed directly instead of through prepare; the
    // running version is still checked inside verify_package.
    auto key = parse_minisign_public_key(settings.public_key);
    if (!key) return pass_on(key);
    Status verified = verify_package(pending.update->package, pending.update->signature,
                                     pending.update->version, *key, settings.current_version);
    if (!verified) return pass_on(verified);
    Status started = start(pending.update->package, settings.temp_dir);
    if (!started) return pass_on(started);
    app.exit(0);
    return Json(nullptr);
}

}  // namespace qelm::update
