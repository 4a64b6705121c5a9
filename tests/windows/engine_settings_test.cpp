/*
 * Checks where the game's settings folder is looked for, LOCALAPPDATA first and then USERPROFILE,
 * and that the read and write commands use it. The variables are changed in the test process
 * itself through ScopedVariable, so each block sees its own pair. The blocks build on each other:
 * the file written through LOCALAPPDATA is read again through the profile, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/content_commands.h"
#include "content/engine_settings.h"
#include "platform/app_paths.h"
#include "platform/path_text.h"
#include "support/command_fixture.h"
#include "support/fake_app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (UTF-8) for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::string& value) : name_(name) {
        // The old text is copied before the change, because the pointer from _wgetenv may not
        // outlive a call to _wputenv_s.
        if (const wchar_t* old = _wgetenv(name)) old_ = old;
        auto wide = platform::path_from_utf8(value).wstring();
        _wputenv_s(name, wide.c_str());
    }
    // An empty value removes the variable, so one that was unset before is unset again.
    ~ScopedVariable() { _wputenv_s(name_, old_ ? old_->c_str() : L""); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass literals.
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

struct WindowsEngineSettings : testing::CommandFixture {
    // A user name outside the ANSI code page, as in the profile of many users.
    std::string profile = platform::path_display_text(dir.path()) + "\\\xE7\x8E\xA9\xE5\xAE\xB6 Jos\xC3\xA9";
};

TEST_F(WindowsEngineSettings, TheFolderFollowsLocalAppDataThenTheProfile) {
    {
        ScopedVariable local(L"LOCALAPPDATA", profile + "\\AppData\\Local");
        // Points away from the profile, so the expected folder can only have come from
        // LOCALAPPDATA.
        ScopedVariable user(L"USERPROFILE", "C:\\elsewhere");
        EXPECT_EQ(game_data_folder(native_path_style, platform::process_environment()).value(),
                  profile + "\\AppData\\Local\\QELM80z");
        ASSERT_TRUE(qelm_write_settings(context, Bytes{'[', 'x', ']', '\r', '\n'}).ok());
        EXPECT_TRUE(fs::is_regular_file(platform::path_from_utf8(profile + "\\AppData\\Local\\QELM80z\\QELM.INI")));
        EXPECT_EQ(qelm_read_settings(context).value(), bytes_value(Bytes{'[', 'x', ']', '\r', '\n'}));
    }
    // Drive-relative and rooted-without-drive paths are not absolute.
    for (const char* relative : {"C:Users\\x", "\\Users\\x", ""}) {
        // The empty text in the list removes the variable, which covers a missing LOCALAPPDATA as
        // well.
        ScopedVariable local(L"LOCALAPPDATA", relative);
        ScopedVariable user(L"USERPROFILE", profile);
        // The fallback appends its part with forward slashes. Windows takes both kinds, so this
        // names the folder written above and the read below finds the same file.
        EXPECT_EQ(game_data_folder(native_path_style, platform::process_environment()).value(),
                  profile + "\\AppData/Local/QELM80z")
            << relative;
        EXPECT_EQ(qelm_read_settings(context).value(), bytes_value(Bytes{'[', 'x', ']', '\r', '\n'}));
    }
    // With neither variable absolute there is no folder left to try, and both commands must refuse
    // with the same text.
    ScopedVariable local(L"LOCALAPPDATA", "C:relative");
    ScopedVariable user(L"USERPROFILE", "relative");
    EXPECT_EQ(qelm_read_settings(context).error(), "no user folder");
    EXPECT_EQ(qelm_write_settings(context, Bytes{}).error(), "no user folder");
}

}  // namespace
}  // namespace qelm::content
