/*
 * Calls the content commands by name through the dispatcher, so the command table, the arguments
 * and the JSON results are tested along with the file work. For each test the fixture points HOME
 * and XDG_DATA_HOME into a temporary tree, and the test places files there and compares what the
 * commands return. The environment belongs to the whole process, so the old values must come back
 * when a test ends.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "ipc/dispatcher.h"
#include "platform/whole_file.h"
#include "support/dispatch.h"
#include "support/fake_app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The C runtime of Windows sets and removes variables through _putenv_s.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
// An empty value makes _putenv_s remove the variable.
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // Keeps only the pointer to the name, so the name must outlive the object. The old value is
    // copied because setenv may invalidate what getenv returned.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // An unset variable is removed again rather than left empty.
    ~ScopedVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The commands through the launcher's own table, with the user's folders
// pointed into a temporary tree.
struct ContentCommands : ::testing::Test {
    // Declaration order matters: the members below take their paths from dir, and the dispatcher
    // is built from app, state and runtime. Destruction runs in reverse, so the variables are
    // restored before dir goes.
    testing::TempDir dir;
    testing::FakeApp app{dir.path()};
    ManagedState state;
    ipc::Runtime runtime;
    ipc::Dispatcher dispatcher{CommandContext{app, state, runtime}, ipc::command_table()};
    ScopedVariable home{"HOME", (dir.path() / "home").string()};
    ScopedVariable data_home{"XDG_DATA_HOME", (dir.path() / "xdg").string()};
    fs::path settings_folder = dir.path() / "xdg" / "QELM80z";

    CommandResult call(std::string_view name, Json args = Json::object()) {
        return testing::call_command(dispatcher, name, std::move(args));
    }

    void configure_retail(const fs::path& folder) {
        // dump() quotes and escapes the folder, so a path with backslashes still gives valid JSON.
        fs::create_directories(app.paths().config_dir);
        std::ofstream(app.paths().config_dir / "launcher.json")
            << "{\n  \"executable\": null,\n  \"retail\": " << Json(folder.string()).dump()
            << "\n}";
    }
};

TEST_F(ContentCommands, WriteThenReadSettings) {
    EXPECT_EQ(call("qelm_read_settings").value(), Json(nullptr));

    fs::path retail = dir.path() / "retail";
    fs::create_directories(retail);
    std::ofstream(retail / "RA2MD.ini") << "retail";
    configure_retail(retail);
    EXPECT_EQ(call("qelm_read_settings").value(), bytes_value(Bytes{'r', 'e', 't', 'a', 'i', 'l'}));

    EXPECT_EQ(call("qelm_write_settings", {{"bytes", {0, 255, 10}}}).value(), Json(nullptr));
    EXPECT_EQ(platform::read_file_whole(settings_folder / "QELM.INI").value(), (Bytes{0, 255, 10}));
    EXPECT_EQ(call("qelm_read_settings").value(), bytes_value(Bytes{0, 255, 10}));
    // Writing goes to the user's folder only; the retail file that served as fallback keeps its
    // bytes.
    EXPECT_EQ(platform::read_file_whole(retail / "RA2MD.ini").value(), (Bytes{'r', 'e', 't', 'a', 'i', 'l'}));
}

TEST_F(ContentCommands, SettingsNeedAUserFolder) {
    // These cover the fixture's values and end before them, so each variable is restored in two
    // steps.
    ScopedVariable relative_home{"HOME", "relative"};
    ScopedVariable relative_data{"XDG_DATA_HOME", ""};
    EXPECT_EQ(call("qelm_read_settings").error(), "no user folder");
    EXPECT_EQ(call("qelm_write_settings", {{"bytes", Json::array()}}).error(), "no user folder");
}

TEST_F(ContentCommands, DetectRetailSearchesTheHomeFolders) {
    EXPECT_EQ(call("qelm_detect_retail").value(), Json(nullptr));

    // The last byte is not valid UTF-8. The folder is still found, but the JSON text carries
    // U+FFFD in its place and no longer names it byte for byte.
    fs::path install = dir.path() / "home" / "Games" / "Westwood" / "Red Alert 2 \xff";
    fs::create_directories(install);
    std::ofstream(install / "ra2md.mix") << "mix";
    EXPECT_EQ(call("qelm_detect_retail").value(),
              Json((dir.path() / "home" / "Games" / "Westwood").string() +
                   "/Red Alert 2 \xEF\xBF\xBD"));
}

}  // namespace
}  // namespace qelm::content
