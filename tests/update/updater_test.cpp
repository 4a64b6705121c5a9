/*
 * Runs fetch_update and install_update against the HTTPS server and signed files of UpdateWorld. A
 * typical test writes a manifest that pairs a package with a signature, fetches it, and then
 * checks the returned answer, the pending slot in ManagedState and what FakeApp recorded as events
 * or exit code. Tests of refused offers first put an earlier update in the slot and check that it
 * survives. Installation tests fill the slot by a fetch or by hand. The fixture is new for each
 * test, but the server's folder is shared, so a manifest name used twice is overwritten.
 */
#include <cstdlib>

#include "commands/update_commands.h"
#include "update_fixture.h"

namespace qelm::update::testing {
namespace {

// A game that is still running, as far as the slot can tell.
struct RunningGame : platform::ChildProcess {
    // A successful result holding an empty optional means that there is no exit code yet, which is
    // how install_update comes to see a game as running.
    Result<std::optional<int>> try_wait() override { return std::optional<int>(); }
    Status terminate() override { return {}; }
    std::unique_ptr<platform::ReadStream> take_stdout() override { return nullptr; }
    std::unique_ptr<platform::ReadStream> take_stderr() override { return nullptr; }
};

// The order of the members matters: app is built from dir.path(), so dir must be declared first,
// and it is then also destroyed after app.
struct UpdaterTest : ::testing::Test {
    qelm::testing::TempDir dir;
    qelm::testing::FakeApp app{dir.path()};
    ManagedState state;

    // Hands over the fixture's own pending slot, so a test can look in state.pending.update
    // afterwards to see whether the fetch replaced it.
    Result<Json> fetch(const UpdaterSettings& settings) {
        return fetch_update(app, state.pending, settings);
    }
    std::vector<Json> progress() const {
        std::vector<Json> payloads;
        for (const auto& event : app.events())
            if (event.name == "qelm://update-progress") payloads.push_back(event.payload);
        return payloads;
    }
    // Version 0.1.9 with three bytes matches no version or package that the server offers, so a
    // slot that was overwritten by mistake cannot look like this one.
    void keep_earlier_update() {
        state.pending.update = DownloadedUpdate{"0.1.9", "", "", "", "", Bytes{1, 2, 3}};
    }
    void expect_earlier_update_kept() {
        ASSERT_TRUE(state.pending.update);
        EXPECT_EQ(state.pending.update->version, "0.1.9");
        EXPECT_EQ(state.pending.update->package, (Bytes{1, 2, 3}));
    }
};

// The slot starts out filled, so this also shows that a good download replaces an earlier one.
TEST_F(UpdaterTest, GoodUpdateIsDownloadedWithProgressAndKept) {
    keep_earlier_update();
    auto endpoint = world().manifest("good.json", "0.2.0", "pkg.bin", "pkg.sig");
    auto answer = fetch(world().settings(endpoint));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json("0.2.0"));

    ASSERT_TRUE(state.pending.update);
    EXPECT_EQ(state.pending.update->version, "0.2.0");
    EXPECT_EQ(state.pending.update->notes, "notes of 0.2.0");
    EXPECT_EQ(state.pending.update->package, world().package);

    auto events = progress();
    ASSERT_GT(events.size(), 1u);
    // Starting from 0 with a strict comparison rules out an event for zero bytes and two events
    // with the same count. The last count must be the full 307200.
    std::uint64_t last = 0;
    for (const auto& payload : events) {
        EXPECT_EQ(payload.dump().substr(0, 7), R"({"got":)");  // keys in order: got, total
        EXPECT_GT(payload["got"].get<std::uint64_t>(), last);
        last = payload["got"].get<std::uint64_t>();
        EXPECT_EQ(payload["total"], Json(world().package.size()));
    }
    EXPECT_EQ(last, world().package.size());
}

TEST_F(UpdaterTest, LegacySignatureAndAnHttpsRedirectAreAccepted) {
    // Called for the file it writes. The fetch uses the redirect address instead, and the package
    // address inside the manifest is redirected too, so both requests have to follow one.
    auto endpoint = world().manifest("legacy.json", "0.1.5", "redirect/pkg.bin", "pkg.legacy.sig");
    auto answer = fetch(world().settings(world().url("redirect/legacy.json")));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json("0.1.5"));
    EXPECT_EQ(state.pending.update->package, world().package);
    (void)endpoint;
}

// Status 204 brings no manifest; 0.1.3 is older, 0.1.4 is the same, and 0.1.4-rc.2 comes before
// 0.1.4 because a prerelease sorts below its release. The signature used here is for 0.2.0, so a
// null answer instead of an error, together with no progress events, shows that the version is
// judged before anything is downloaded.
TEST_F(UpdaterTest, NothingOfferedAnswersNullAndKeepsTheEarlierUpdate) {
    keep_earlier_update();
    std::string endpoints[] = {
        world().url("status/204"),
        world().manifest("older.json", "0.1.3", "pkg.bin", "pkg.sig"),
        world().manifest("same.json", "0.1.4", "pkg.bin", "pkg.sig"),
        world().manifest("prerelease.json", "0.1.4-rc.2", "pkg.bin", "pkg.sig"),
    };
    for (const auto& endpoint : endpoints) {
        SCOPED_TRACE(endpoint);
        auto answer = fetch(world().settings(endpoint));
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value(), Json(nullptr));
    }
    EXPECT_TRUE(progress().empty());
    expect_earlier_update_kept();
}

// With no length announced the total stays null in each event, yet the received count must still
// reach the full package size.
TEST_F(UpdaterTest, WithoutContentLengthTheTotalIsNull) {
    auto endpoint = world().manifest("nolength.json", "0.2.0", "nolength/pkg.bin", "pkg.sig");
    auto answer = fetch(world().settings(endpoint));
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto events = progress();
    ASSERT_GT(events.size(), 1u);
    for (const auto& payload : events) EXPECT_EQ(payload["total"], Json(nullptr));
    EXPECT_EQ(events.back()["got"], Json(world().package.size()));
}

// Each row spoils one thing: a bit of the package, the signing key, or the text of the trusted
// comment. The exact error texts show which check refused it, and the earlier update must survive
// all three.
TEST_F(UpdaterTest, PackagesThatDoNotVerifyAreNeverKept) {
    struct Case {
        const char* package;
        const char* signature;
        const char* error;
    } cases[] = {
        {"pkg-flipped.bin", "pkg.sig", "the update's signature does not match the package"},
        {"pkg.bin", "pkg.other-key.sig", "the update is signed with another key"},
        {"pkg.bin", "pkg.edited-comment.sig", "the update signature's trusted comment does not verify"},
    };
    keep_earlier_update();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        auto endpoint = world().manifest("bad.json", "0.2.0", c.package, c.signature);
        auto answer = fetch(world().settings(endpoint));
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.error);
        expect_earlier_update_kept();
    }
}

// The first two signatures are valid for these bytes and this key, so the version in the trusted
// comment alone gives them away. They cover both a signature older than 0.2.0 and one that is
// older than the claimed 0.3.0 but newer than the running version. The third comment has no
// version at all.
TEST_F(UpdaterTest, APackageSignedForAnotherVersionIsRefused) {
    // A manifest that claims a newer release but delivers a package the
    // makers signed for another (older) one.
    struct Case {
        const char* version;
        const char* signature;
        const char* error;
    } cases[] = {
        {"0.2.0", "pkg.0.1.3.sig", "the update is signed for version 0.1.3, not 0.2.0"},
        {"0.3.0", "pkg.sig", "the update is signed for version 0.2.0, not 0.3.0"},
        {"0.2.0", "pkg.unversioned.sig", "the update signature carries no version"},
    };
    keep_earlier_update();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        auto endpoint = world().manifest("rollback.json", c.version, "pkg.bin", c.signature);
        auto answer = fetch(world().settings(endpoint));
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.error);
        expect_earlier_update_kept();
    }
}

// The slot is filled by hand, so the checks made by fetch_update are bypassed and install_update
// has to refuse by itself. In the first row version and signature agree on 0.1.3, which is older
// than the running 0.1.4; in the second the slot claims 0.2.0 but the signature says 0.1.3.
TEST_F(UpdaterTest, InstallChecksTheSignedVersionAgain) {
    auto settings = world().settings(world().url("good.json"));
    int started = 0;
    // Takes the place of the step that starts the installer. The count must stay 0, which proves
    // that the refusal comes before that step.
    auto count = [&](const Bytes&, const std::filesystem::path&) -> Status {
        ++started;
        return {};
    };
    struct Case {
        const char* version;
        const char* signature;
        const char* error;
    } cases[] = {
        {"0.1.3", "pkg.0.1.3.sig", "the update's version 0.1.3 is not newer than the running 0.1.4"},
        {"0.2.0", "pkg.0.1.3.sig", "the update is signed for version 0.1.3, not 0.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The fields are given by position: the version comes first, the signature text fifth and
        // the package last.
        state.pending.update =
            DownloadedUpdate{c.version, "", "", "", read_file(world().file(c.signature)), world().package};
        auto answer = install_update(app, state.running, state.pending, settings, count);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_TRUE(state.pending.update);
    }
    EXPECT_EQ(started, 0);
    EXPECT_EQ(app.exit_code(), std::nullopt);
}

// A byte each tenth of a second keeps resetting the stall timeout of one second, so other limits
// have to end these transfers. The manifest has a deadline for the whole request. The package has
// a minimum rate: about 10 bytes/s is far below 1000, and the full package would take over eight
// hours.
TEST_F(UpdaterTest, AServerThatTricklesIsCutOff) {
    // One byte every tenth of a second: never a stall, never an end.
    keep_earlier_update();
    // The returned address is not used: the file is written under its plain name and then
    // requested through the trickle route.
    world().manifest("trickle-manifest.json", "0.2.0", "pkg.bin", "pkg.sig");
    auto manifest_settings = world().settings(world().url("trickle/trickle-manifest.json"));
    manifest_settings.manifest_deadline = std::chrono::seconds(1);
    // Here the manifest itself arrives at normal speed and just the package address inside it
    // trickles, so the error must speak of the package.
    auto package_settings =
        world().settings(world().manifest("trickle-package.json", "0.2.0", "trickle/pkg.bin", "pkg.sig"));
    package_settings.package_min_rate = {1000, std::chrono::seconds(1)};
    struct Case {
        const UpdaterSettings* settings;
        const char* error;
    } cases[] = {
        {&manifest_settings, "could not download the update manifest: not finished within 1 s"},
        {&package_settings, "could not download the update package: slower than 1000 bytes/s for 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto answer = fetch(*c.settings);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.error);
        expect_earlier_update_kept();
    }
}

TEST_F(UpdaterTest, AnySuccessStatusIsAccepted) {
    auto settings = world().settings(
        world().manifest("non-authoritative.json", "0.2.0", "nonauthoritative/pkg.bin", "pkg.sig"));
    auto answer = fetch(settings);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json("0.2.0"));
}

TEST_F(UpdaterTest, TransferFailuresAreErrorTexts) {
    keep_earlier_update();
    auto settings = world().settings("");
    struct Case {
        std::string endpoint;
        std::string error_starts;
        // The default is 512 MiB, as 512 shifted by 20 bits is 536870912. The two rows that lower
        // it to 1000 fetch the same package with and without an announced length, so the limit
        // must also hold when the size is not known beforehand.
        std::uint64_t package_limit = std::uint64_t{512} << 20;
    } cases[] = {
        {world().manifest("stall.json", "0.2.0", "stall/pkg.bin", "pkg.sig"),
         "could not download the update package: nothing received for 1 s"},
        {world().manifest("missing.json", "0.2.0", "nothing-here.bin", "pkg.sig"),
         "the update download failed with status 404"},
        {world().url("status/500"), "the update manifest request failed with status 500"},
        {world().url("redirect-http/good.json"), "could not download the update manifest: "},
        {"http://127.0.0.1:" + world().port + "/good.json", "the update endpoint is not an https address"},
        {world().manifest("plain-http.json", "0.2.0", "pkg.bin", "pkg.sig"),
         "the update package is larger than 1000 bytes", 1000},
        {world().manifest("big.json", "0.2.0", "nolength/pkg.bin", "pkg.sig"),
         "the update package is larger than 1000 bytes", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        settings.endpoint = c.endpoint;
        // Set again for each row, because the settings object is shared by the whole loop and a
        // lowered limit would otherwise carry over to the next row.
        settings.max_package_bytes = c.package_limit;
        auto answer = fetch(settings);
        ASSERT_FALSE(answer.ok());
        // Compares just the beginning, since some rows leave out the changing reason after the
        // colon. The full text is printed on a mismatch.
        EXPECT_EQ(answer.error().substr(0, c.error_starts.size()), c.error_starts) << answer.error();
        expect_earlier_update_kept();
    }
}

TEST_F(UpdaterTest, AServerOutsideTheTrustedAuthoritiesIsRefused) {
    auto settings = world().settings(world().manifest("good.json", "0.2.0", "pkg.bin", "pkg.sig"));
    settings.http.ca_file.clear();  // the system's authorities only
    // This is about trust, not stalls: a slow handshake on a busy machine must not end it first.
    settings.http.stall_timeout = std::chrono::seconds(30);
    auto answer = fetch(settings);
    ASSERT_FALSE(answer.ok());
    // The first 42 characters are the 40 of the fixed text and "SS", enough to show that the TLS
    // layer refused the connection while leaving its exact wording open.
    EXPECT_EQ(answer.error().substr(0, 42), "could not download the update manifest: SS") << answer.error();
}

// This test does not write good.json, so the request could end in a 404 when the test runs alone.
// The key error must come first whether or not the file is there.
TEST_F(UpdaterTest, ABadSetupIsAnErrorBeforeAnyRequest) {
    auto settings = world().settings(world().url("good.json"));
    settings.public_key = "nonsense";
    auto answer = fetch(settings);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "the update public key is not a minisign public key");
}

TEST_F(UpdaterTest, InstallRefusesWithoutAnUpdateAndWhileAGameRuns) {
    auto settings = world().settings(world().url("good.json"));
    int started = 0;
    auto count = [&](const Bytes&, const std::filesystem::path&) -> Status {
        ++started;
        return {};
    };
    auto none = install_update(app, state.running, state.pending, settings, count);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no update downloaded");

    // The slot is still empty at this point, so both reasons to refuse apply and the text shows
    // which one wins.
    state.running.child = std::make_unique<RunningGame>();
    auto running = install_update(app, state.running, state.pending, settings, count);
    ASSERT_FALSE(running.ok());
    EXPECT_EQ(running.error(), "a game is running");  // the game is checked first

    // Fetching is allowed while a game runs; installing the result is not. The update must still
    // be in the slot at the end, ready for when the game is over.
    ASSERT_TRUE(fetch(world().settings(world().manifest("good.json", "0.2.0", "pkg.bin", "pkg.sig"))).ok());
    auto still_running = install_update(app, state.running, state.pending, settings, count);
    ASSERT_FALSE(still_running.ok());
    EXPECT_EQ(still_running.error(), "a game is running");
    EXPECT_EQ(started, 0);
    EXPECT_EQ(app.exit_code(), std::nullopt);
    EXPECT_TRUE(state.pending.update);
}

TEST_F(UpdaterTest, AFailedInstallationKeepsTheUpdateForAnotherTry) {
    // A second fetch replaces the first download: the installation below runs
    // the second package (the first one is no program).
    ASSERT_TRUE(fetch(world().settings(world().manifest("good.json", "0.2.0", "pkg.bin", "pkg.sig"))).ok());
    auto endpoint = world().manifest("installer.json", "0.3.0", "installer.sh", "installer.sig");
    auto settings = world().settings(endpoint);
    auto second = fetch(settings);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second.value(), Json("0.3.0"));

    // The temporary folder is a file: the installer cannot be written out.
    auto blocked = dir.path() / "not-a-folder";
    // A regular file where a folder is expected makes creating something below it fail with
    // ENOTDIR, whose system text is the error checked here.
    write_text(blocked, "x");
    settings.temp_dir = blocked;
    // Without a last argument install_update uses its own way of starting the installer, so from
    // here on a real process is involved.
    auto failed = install_update(app, state.running, state.pending, settings);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Not a directory");
    ASSERT_TRUE(state.pending.update);
    EXPECT_EQ(state.pending.update->version, "0.3.0");
    EXPECT_EQ(app.exit_code(), std::nullopt);

    // Again, with the same bytes: the installer runs from a private folder
    // and the launcher ends with code 0.
    auto mark = dir.path() / "installed";
    // Must be set before the installation, because the installer script inherits the environment
    // and writes its mark to the path named in this variable.
    setenv("QELM_TEST_INSTALL_MARK", mark.c_str(), 1);
    settings.temp_dir = dir.path();
    auto installed = install_update(app, state.running, state.pending, settings);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(app.exit_code(), 0);
    // The installer is a separate process that may still be running when install_update returns.
    // The loop waits for its mark for up to 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(mark); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(mark), "installed");

    // Exactly one folder is expected, because the failed try was pointed at the blocked path and
    // the later one at this folder.
    int private_folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("qelm80z-update-")) {
            ++private_folders;
            // The mask keeps the nine permission bits and drops special ones such as set-group-ID.
            // What is left must be 0700, so other users cannot reach the installer before it runs.
            EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        }
    }
    EXPECT_EQ(private_folders, 1);
}

// The noise begins with the byte 0xDC, so it is neither a script starting with "#!" nor an ELF
// file, and the system refuses to execute it. That failure must come back as an error, with the
// update kept and no exit requested.
TEST_F(UpdaterTest, AnInstallerThatCannotStartIsAFailure) {
    // A verified package that is no program (the 300 KiB of noise).
    ASSERT_TRUE(fetch(world().settings(world().manifest("good.json", "0.2.0", "pkg.bin", "pkg.sig"))).ok());
    auto settings = world().settings("");
    settings.temp_dir = dir.path();
    auto failed = install_update(app, state.running, state.pending, settings);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Exec format error");
    EXPECT_TRUE(state.pending.update);
    EXPECT_EQ(app.exit_code(), std::nullopt);
}

}  // namespace
}  // namespace qelm::update::testing
