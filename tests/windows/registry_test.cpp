#include <gtest/gtest.h>

#include <random>

#include "content/launcher_settings.h"
#include "content/retail_detection.h"
#include "platform/path_text.h"
#include "support/fake_app.h"
#include "platform/registry.h"
#include "platform/run_capture.h"
#include "platform/win32/system_registry.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {
namespace {

std::filesystem::path reg_tool() { return std::filesystem::path(win32::system_folder()) / L"reg.exe"; }

Result<CapturedRun> reg(const std::vector<std::string>& arguments) {
    return run_and_capture(reg_tool(), arguments, std::chrono::seconds(30));
}

std::string scratch_name() {
    std::random_device seed;
    return "QelmTest-" + std::to_string(seed());
}

// A key of its own under the user's hive, removed again after the test.
class ScratchKey : public ::testing::Test {
protected:
    std::string name = scratch_name();
    std::string key = "HKCU\\Software\\" + name;
    void TearDown() override { (void)reg({"delete", key, "/f"}); }

    void add(const std::string& subkey, const std::string& value, const std::string& type,
             const std::string& data) {
        auto added = reg({"add", key + subkey, "/v", value, "/t", type, "/d", data, "/f"});
        ASSERT_TRUE(added.ok()) << added.error();
        ASSERT_EQ(added->exit_code, 0) << added->standard_error << added->standard_output;
    }
};

TEST_F(ScratchKey, InstallPathValuesAreReadBackThroughDetection) {
    struct Case {
        std::string product;
        std::string install_path;
        std::optional<std::string> candidate;
    };
    const Case cases[] = {
        {"Red Alert 2", "C:\\Westwood\\RA2\\RA2.EXE", "C:\\Westwood\\RA2"},
        {"Yuri's Revenge", "D:\\Games\\Yuri's Revenge", "D:\\Games\\Yuri's Revenge"},
        {"Spaces", "C:\\Program Files (x86)\\Red Alert 2  ", "C:\\Program Files (x86)\\Red Alert 2"},
        // reg.exe prints in the console's code page; text it can show survives.
        {"Accents", "C:\\Jeux\\Alerte Rouge \xC3\xA9", "C:\\Jeux\\Alerte Rouge \xC3\xA9"},
    };
    for (const auto& c : cases) {
        add("\\Westwood\\" + c.product, "InstallPath", "REG_SZ", c.install_path);
        auto output = query_registry_value(key + "\\Westwood\\" + c.product, "InstallPath");
        ASSERT_TRUE(output) << c.product;
        EXPECT_EQ(content::registry_candidate(*output), c.candidate) << *output;
    }
    // A key or a value that does not exist yields no candidate.
    auto missing = query_registry_value(key + "\\Westwood\\Nothing", "InstallPath");
    EXPECT_EQ(missing ? content::registry_candidate(*missing) : std::nullopt, std::nullopt);
    add("\\Westwood\\Other", "Version", "REG_SZ", "1.006");
    auto other = query_registry_value(key + "\\Westwood\\Other", "InstallPath");
    EXPECT_EQ(other ? content::registry_candidate(*other) : std::nullopt, std::nullopt);
}

// Detection as the launcher runs it: reg.exe on the Westwood key of the
// user's hive, then the retail folder test on the candidate it gives.
TEST(WindowsDetection, FindsTheFolderNamedByTheRegistry) {
    const std::string key = "HKCU\\SOFTWARE\\Westwood\\Red Alert 2";
    auto existing = query_registry_value(key, "InstallPath");
    if (existing && content::registry_candidate(*existing))
        GTEST_SKIP() << "this system has its own install registered";
    testing::TempDir dir;
    const auto game = dir.path() / path_from_utf8("Jeu \xC3\xA9");
    std::filesystem::create_directories(game / "ra2md.mix");
    const std::string install = path_display_text(game / "Game.exe");
    auto added = reg({"add", key, "/v", "InstallPath", "/t", "REG_SZ", "/d", install, "/f"});
    ASSERT_TRUE(added.ok() && added->exit_code == 0);
    auto found = content::detect_retail_folder(content::is_retail_folder);
    (void)reg({"delete", key, "/f"});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, path_display_text(game));
}

// The start-at-login rule over the real registry of the user, with an entry
// name of the test's own.
class RealAutostart : public ScratchKey {
protected:
    std::unique_ptr<RegistryAccess> registry = system_registry();
    WindowsAutostart autostart{*registry, "C:\\Program Files\\QELM80Z\\qelm80z-launcher.exe", name};
    void TearDown() override {
        (void)autostart.disable();
        (void)registry->delete_value(Hive::current_user, approval_key, name);
        ScratchKey::TearDown();
    }
    bool enabled() {
        auto state = autostart.is_enabled();
        EXPECT_TRUE(state.ok()) << state.error();
        return state.ok() && *state;
    }
    void set_approval(const std::string& hex) {
        add("", "unused", "REG_SZ", "");  // keeps TearDown's key delete meaningful
        auto added = reg({"add", "HKCU\\" + std::string(approval_key), "/v", name, "/t", "REG_BINARY", "/d",
                          hex, "/f"});
        ASSERT_TRUE(added.ok()) << added.error();
        ASSERT_EQ(added->exit_code, 0) << added->standard_error;
    }
};

TEST_F(RealAutostart, EnabledApprovedOffAndMissingApproval) {
    EXPECT_FALSE(enabled());
    ASSERT_TRUE(autostart.enable().ok());
    EXPECT_TRUE(enabled());

    // The Run value as the system starts it: the quoted path, then --hidden.
    auto run = query_registry_value("HKCU\\" + std::string(run_key), name);
    ASSERT_TRUE(run);
    EXPECT_NE(run->find("\"C:\\Program Files\\QELM80Z\\qelm80z-launcher.exe\" --hidden"), std::string::npos)
        << *run;
    auto approval = registry->read_binary(Hive::current_user, approval_key, name);
    ASSERT_TRUE(approval.ok());
    EXPECT_EQ(*approval, approval_enabled_value());

    // Switched off in the system's start-up settings: 3, then a time stamp.
    set_approval("030000001122334455667788");
    EXPECT_FALSE(enabled());
    // Switched on again there: the last eight bytes are zero.
    set_approval("020000000000000000000000");
    EXPECT_TRUE(enabled());
    // No approval value at all marks nothing.
    ASSERT_TRUE(registry->delete_value(Hive::current_user, approval_key, name).ok());
    EXPECT_TRUE(enabled());

    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_FALSE(enabled());
    EXPECT_TRUE(autostart.disable().ok()) << "disabling twice is no error";
}

}  // namespace
}  // namespace qelm::platform
