#include <gtest/gtest.h>

#include <cstdint>

#include "content/launcher_settings.h"
#include "content/status.h"
#include "engine/probe.h"
#include "engine/run_threads.h"
#include "engine/supervision.h"
#include "platform/app_paths.h"
#include "platform/path_text.h"
#include "support/command_fixture.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path child() {
    return platform::system_app_paths("com.qelm80z.launcher").executable->parent_path() / "qelm80z.exe";
}

// The engine slot with the real Windows process start and the test child.
struct WindowsSupervision : testing::CommandFixture {
    // Short polls let a test see the child's end quickly.
    SupervisionTiming fast{.watch_poll = 20ms, .quit_poll = 10ms, .quit_wait = 3000ms};

    // This body runs before the base class destroys its members. The run threads must have ended
    // by then, or they could still use app after it is gone.
    ~WindowsSupervision() override { EXPECT_TRUE(wait_for_run_threads(10s)); }

    Status launch(std::vector<std::string> arguments) {
        return launch_engine(app, state.running, Launch{child(), std::move(arguments), dir.path(), {}, {}},
                             platform::start_with_piped_output, fast);
    }
    // Waits for the event, then returns the code of the first one recorded. The 0 at the end is
    // reached only when no exit event is found. Events stay recorded, so a second call gives the
    // same code.
    int exit_code() {
        EXPECT_TRUE(app.wait_for_event("qelm://exit"));
        for (const auto& event : app.events())
            if (event.name == "qelm://exit") return event.payload.get<int>();
        return 0;
    }
};

TEST_F(WindowsSupervision, AnAccessViolationReachesThePageAsANegativeCode) {
    ASSERT_TRUE(launch({"crash"}).ok());
    EXPECT_EQ(exit_code(), static_cast<std::int32_t>(0xC0000005u));
    // The same value written out: 3221225477 - 4294967296 = -1073741819.
    EXPECT_EQ(exit_code(), -1073741819);
}

TEST_F(WindowsSupervision, KillEndsTheRunWithExitCodeOne) {
    ASSERT_TRUE(launch({"sleep"}).ok());
    // The first child is still sleeping, so the slot is taken and the second launch must be
    // refused.
    auto again = launch({"sleep"});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "qelm80z is already running");
    // Finds the run through the context, and the child ends with the code that terminate gives it.
    ASSERT_TRUE(qelm_kill(context).ok());
    EXPECT_EQ(exit_code(), 1);
}

TEST_F(WindowsSupervision, AMissingEngineGivesTheSystemsText) {
    auto started = launch_engine(app, state.running,
                                 Launch{dir.path() / "missing.exe", {}, dir.path(), {}, {}},
                                 platform::start_with_piped_output, fast);
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.error().starts_with("cannot start qelm80z: ")) << started.error();
    // The prefix alone is not enough; the system's reason must follow it.
    EXPECT_GT(started.error().size(), std::string("cannot start qelm80z: ").size());
}

TEST_F(WindowsSupervision, TheProbeHandsOverTheRetailFolderExactly) {
    // A folder with spaces, non-ASCII letters and a final backslash.
    const std::string retail = "C:\\Games\\\xE7\xBA\xA2\xE8\xAD\xA6 Red Alert 2\\";
    auto output = run_engine_probe(child(), platform::path_from_utf8(retail), 20s);
    ASSERT_TRUE(output.ok()) << output.error();
    std::string hex;
    // Each byte gives two digits, the high half first, so 0xE7 becomes "e7". The unsigned type
    // matters: a negative char would index outside the digits.
    for (unsigned char c : retail) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The child's campaign list comes first, then one line for each argument: the option and the
    // folder arrive as two, with the final backslash kept.
    EXPECT_EQ(*output, "{\"campaigns\":[]}\n2d2d7261322d646972\n" + hex + "\n");  // --ra2-dir
}

// The launcher settings and the retail folder test with names outside the
// ANSI code page, which Windows paths carry as UTF-16.
TEST_F(WindowsSupervision, NonAsciiFoldersSurviveTheSettingsFile) {
    const std::string name = "\xE7\xBA\xA2\xE8\x89\xB2\xE8\xAD\xA6\xE6\x88\x92 \xC3\xA9";  // 红色警戒 é
    const fs::path retail = dir.path() / platform::path_from_utf8(name);
    // A folder of this name is enough for the retail test to accept its parent.
    fs::create_directories(retail / "RA2MD.MIX");
    auto stored = content::qelm_set_retail(context, platform::path_display_text(retail));
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(*stored, Json(true));
    // Read back from the stored settings and not taken from the command's answer, so the name has
    // gone through the file.
    auto settings = content::read_launcher_settings(app.paths());
    ASSERT_TRUE(settings.retail);
    EXPECT_EQ(*settings.retail, retail);
    auto report = content::qelm_status(context);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ((*report)["retail"], true);
    EXPECT_EQ((*report)["detail"], platform::path_display_text(retail));
}

}  // namespace
}  // namespace qelm::engine
