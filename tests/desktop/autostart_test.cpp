/*
 * Tests starting the launcher at login on Windows and on XDG desktops, mostly through one command,
 * ipc::set_autostart. Its argument true enables, false disables and nullopt only asks; the answer
 * is the state that then holds, or an error. The Windows side runs over an in-memory registry,
 * where an entry under the run key and a separate approval value together decide the state. The
 * XDG side writes real desktop entry files into temporary folders, and its Exec line is read back
 * by a small parser and by GLib.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "commands/autostart.h"
#include "platform/windows_autostart.h"
#include "platform/xdg_autostart.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::platform {
namespace {

// Lets byte tables be written as plain integers without a cast on each; values must lie in 0 to
// 255 to keep their meaning.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The first byte does not decide. A leading 3 followed by zeros is not off, while eight bytes
// ending in 1 are. What marks off is a non-zero byte in the time part, and fewer than eight bytes
// have no such part.
TEST(WindowsAutostartRule, ApprovalValues) {
    struct Case {
        std::optional<Bytes> approval;
        bool off;
    } cases[] = {
        {std::nullopt, false},
        {approval_enabled_value(), false},
        {bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
        {bytes({3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01}), true},  // off, with a time
        {bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},   // only the first bytes set
        {bytes({0, 0, 0, 0, 0, 0, 0, 1}), true},                // exactly 8 bytes
        {bytes({0, 0, 0, 0, 0, 0, 1}), false},                  // too short to mark anything
        {bytes({}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(approval_marks_off(c.approval), c.off);
    }
    // Pins the exact bytes that enabling writes. Their tail is zero, so the value can never read
    // as switched off.
    EXPECT_EQ(approval_enabled_value(), bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WindowsAutostartRule, EnabledOverBothHives) {
    Bytes off = bytes({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    Bytes on = approval_enabled_value();
    struct Case {
        // Two flags say whether each hive has a run entry, and two optional values hold each
        // hive's approval. Enabled means at least one entry and no approval that marks off; a
        // missing approval does no harm.
        AutostartView view;
        bool enabled;
    } cases[] = {
        {{false, false, std::nullopt, std::nullopt}, false},
        {{false, false, on, on}, false},                     // approval alone is nothing
        {{true, false, std::nullopt, std::nullopt}, true},
        {{false, true, std::nullopt, std::nullopt}, true},
        {{false, true, std::nullopt, on}, true},
        {{false, true, std::nullopt, off}, false},           // switched off by the user
        {{false, true, off, std::nullopt}, false},           // the other hive's mark counts too
        {{true, true, on, off}, false},
        {{true, false, on, on}, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The views have no printable name, so the index identifies the failing row.
        SCOPED_TRACE(i);
        EXPECT_EQ(autostart_enabled(cases[i].view), cases[i].enabled);
    }
}

// An in-memory registry whose machine hive can refuse writes.
struct FakeRegistry : RegistryAccess {
    using Slot = std::tuple<Hive, std::string, std::string>;
    // Texts and binary values live in separate maps. The tests fill and inspect them directly to
    // play the part of Windows or of an older installation.
    std::map<Slot, std::string> strings;
    std::map<Slot, Bytes> binaries;
    // Starts as true, like an ordinary user who may not change the machine hive. Reads and the
    // user hive are not affected.
    bool machine_denied = true;
    // When set, both kinds of read fail with this text; writes and deletes still work.
    std::optional<std::string> read_error;

    Result<std::optional<std::string>> read_string(Hive h, std::string_view k, std::string_view n) override {
        if (read_error) return fail(*read_error);
        auto found = strings.find({h, std::string(k), std::string(n)});
        // A missing value is a success holding an empty optional, which keeps it apart from a read
        // that failed.
        if (found == strings.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
    }
    Result<std::optional<Bytes>> read_binary(Hive h, std::string_view k, std::string_view n) override {
        if (read_error) return fail(*read_error);
        auto found = binaries.find({h, std::string(k), std::string(n)});
        if (found == binaries.end()) return std::optional<Bytes>();
        return std::optional<Bytes>(found->second);
    }
    Result<RegistryWrite> write_string(Hive h, std::string_view k, std::string_view n,
                                       std::string_view d) override {
        // Denied is returned as a value and not as a failure, so the caller can carry on with the
        // user's hive.
        if (h == Hive::local_machine && machine_denied) return RegistryWrite::denied;
        strings[{h, std::string(k), std::string(n)}] = std::string(d);
        return RegistryWrite::done;
    }
    Result<RegistryWrite> write_binary(Hive h, std::string_view k, std::string_view n,
                                       const Bytes& d) override {
        if (h == Hive::local_machine && machine_denied) return RegistryWrite::denied;
        binaries[{h, std::string(k), std::string(n)}] = d;
        return RegistryWrite::done;
    }
    Result<RegistryWrite> delete_value(Hive h, std::string_view k, std::string_view n) override {
        if (h == Hive::local_machine && machine_denied) return RegistryWrite::denied;
        // Erasing a slot that is not there also ends in done, which is what lets disabling be
        // repeated.
        strings.erase({h, std::string(k), std::string(n)});
        binaries.erase({h, std::string(k), std::string(n)});
        return RegistryWrite::done;
    }
};

// The path contains a space, so the written command has to put quotes around it.
const std::string exe = R"(C:\Program Files\QELM80Z\qelm80z-launcher.exe)";

TEST(WindowsAutostart, EnableWritesTheUserEntryOnly) {
    FakeRegistry registry;
    registry.machine_denied = false;  // even an administrator gets a per-user entry
    WindowsAutostart autostart(registry, exe, "QELM80Z");
    auto answer = ipc::set_autostart(autostart, true);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json(true));
    // Counted before the lookup below, because operator[] would insert an empty entry if the slot
    // were missing.
    EXPECT_EQ(registry.strings.size(), 1u);
    EXPECT_EQ((registry.strings[{Hive::current_user, std::string(run_key), "QELM80Z"}]),
              R"("C:\Program Files\QELM80Z\qelm80z-launcher.exe" --hidden)");
    EXPECT_EQ((registry.binaries[{Hive::current_user, std::string(approval_key), "QELM80Z"}]),
              approval_enabled_value());
}

// With no path there is no command to write. The refusal must come before the first write, or an
// approval value could be left without an entry.
TEST(WindowsAutostart, AnUnknownExecutableIsRefusedAndNothingWritten) {
    FakeRegistry registry;
    WindowsAutostart autostart(registry, "", "QELM80Z");
    auto answer = ipc::set_autostart(autostart, true);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "the launcher's own file is unknown");
    EXPECT_TRUE(registry.strings.empty());
    EXPECT_TRUE(registry.binaries.empty());
}

TEST(WindowsAutostart, DisableRemovesBothHivesWherePermittedAndRepeats) {
    FakeRegistry registry;
    registry.machine_denied = false;
    // An entry left in the machine hive. Enabling does not touch it, so disabling has to remove it
    // along with the user's own for the state to become false.
    registry.strings[{Hive::local_machine, std::string(run_key), "QELM80Z"}] = "\"old\" --hidden";
    WindowsAutostart autostart(registry, exe, "QELM80Z");
    ASSERT_TRUE(ipc::set_autostart(autostart, true).ok());
    // The second round finds nothing left to delete and must still succeed with false.
    for (int i = 0; i < 2; ++i) {
        auto answer = ipc::set_autostart(autostart, false);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value(), Json(false));
    }
    EXPECT_TRUE(registry.strings.empty());
    // The approval value stays as it was.
    EXPECT_EQ((registry.binaries[{Hive::current_user, std::string(approval_key), "QELM80Z"}]),
              approval_enabled_value());

    // A machine hive that this user may not change: the user's entry still goes.
    registry.machine_denied = true;
    // The machine entry is already gone at this point, so the answer can be false even though the
    // delete in that hive is denied.
    ASSERT_TRUE(ipc::set_autostart(autostart, true).ok());
    auto answer = ipc::set_autostart(autostart, false);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json(false));
}

TEST(WindowsAutostart, ReportsTheUsersSwitchAndReadErrors) {
    FakeRegistry registry;
    WindowsAutostart autostart(registry, exe, "QELM80Z");
    auto none = ipc::set_autostart(autostart, std::nullopt);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), Json(false));
    ASSERT_TRUE(ipc::set_autostart(autostart, true).ok());
    // Imitates the user switching the entry off in the system's settings: the run entry stays, but
    // the approval now has a non-zero tail, so the state reads false.
    registry.binaries[{Hive::current_user, std::string(approval_key), "QELM80Z"}] =
        bytes({3, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
    auto off = ipc::set_autostart(autostart, std::nullopt);
    ASSERT_TRUE(off.ok());
    EXPECT_EQ(off.value(), Json(false));
    // A failed read must come out as an error with its own text, not as "disabled".
    registry.read_error = "The system cannot find the path specified.";
    auto failed = ipc::set_autostart(autostart, std::nullopt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "The system cannot find the path specified.");
}

using testing::read_file;

TEST(XdgAutostart, EnableDisableAndTheDesktopsSwitch) {
    testing::TempDir dir;
    XdgAutostart autostart(dir.path() / "autostart", "com.qelm80z.launcher", "QELM80Z",
                           "/opt/qelm80z/qelm80z-launcher");
    // Nothing has been created yet: a missing folder and file mean disabled, not an error.
    auto initial = ipc::set_autostart(autostart, std::nullopt);
    ASSERT_TRUE(initial.ok());
    EXPECT_EQ(initial.value(), Json(false));

    auto enabled = ipc::set_autostart(autostart, true);
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_EQ(enabled.value(), Json(true));
    auto path = dir.path() / "autostart" / "com.qelm80z.launcher.desktop";
    EXPECT_EQ(read_file(path),
              "[Desktop Entry]\nType=Application\nName=QELM80Z\n"
              "Exec=\"/opt/qelm80z/qelm80z-launcher\" --hidden\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");

    // Each line is appended to the end of the file and so falls into the [Desktop Entry] group.
    // The second one repeats a key that is already there as true, and the later false must count.
    // Enabling again rewrites the file, which gives the next round a clean start.
    for (const char* switched_off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        std::ofstream(path, std::ios::app) << switched_off;
        EXPECT_EQ(ipc::set_autostart(autostart, std::nullopt).value(), Json(false));
        ASSERT_EQ(ipc::set_autostart(autostart, true).value(), Json(true));  // rewritten whole
    }
    // The same keys in another group do not count.
    std::ofstream(path, std::ios::app) << "[Desktop Action x]\nHidden=true\n";
    EXPECT_EQ(ipc::set_autostart(autostart, std::nullopt).value(), Json(true));

    // Disabling removes the file, and doing so again with no file there is no error.
    for (int i = 0; i < 2; ++i) {
        auto disabled = ipc::set_autostart(autostart, false);
        ASSERT_TRUE(disabled.ok()) << disabled.error();
        EXPECT_EQ(disabled.value(), Json(false));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Reads an Exec value back as the Desktop Entry rules say: the string
// escapes first, then the quoting, then the field code `%%`.
std::vector<std::string> split_exec(std::string_view value) {
    // First pass: undoes the string escapes, which wrap the quoting and so must come off first. A
    // quote in a path is written as two backslashes and a quote; this pass leaves one backslash
    // and the quote, and the next pass leaves the quote alone.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            // Letters without a special meaning stand for themselves, which also covers the
            // doubled backslash.
            unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> arguments;
    std::string current;
    // Pending says that an argument has begun, even if it is still empty. A pair of quotes with
    // nothing between them thus yields an empty argument, while repeated spaces yield none.
    bool quoted = false, pending = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) current += unescaped[++i];
            else if (c == '"') quoted = false;
            else current += c;
        } else if (c == '"') {
            quoted = pending = true;
        } else if (c == ' ') {
            if (pending) arguments.push_back(current);
            current.clear();
            pending = false;
        } else {
            current += c;
            pending = true;
        }
    }
    // The last argument has no space after it to close it.
    if (pending) arguments.push_back(current);
    for (auto& argument : arguments) {
        std::string plain;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            plain += argument[i];
            // Steps over the second percent sign of a pair, so "100%%" becomes "100%".
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
        }
        argument = plain;
    }
    return arguments;
}

// The Exec line must give back the launcher's exact path, whatever it holds.
// Read back by the rules, and launched through GLib's desktop-entry launcher
// with a script at that path that records the arguments it was started with.
// (GLib looks the program up before it undoes `%%`, so it cannot start a
// path with a percent sign; such paths are checked by the rules only.)
TEST(XdgAutostart, ExecLineRoundTripsAwkwardPaths) {
    // The names bring in characters that are special at different layers: line feed and tab for
    // the string escapes, quotes, dollars, backticks and backslashes for the quoting, percent
    // signs for the field codes, and others that a shell would act on.
    const char* folder_names[] = {
        "plain",
        "with spaces",
        "quote \" and ' apostrophe",
        "dollar $HOME and ${PATH}",
        "percent %u %% 100%",
        "back\\slash and `tick` and \\\\ two",
        "line\nfeed and\ttab",
        "semi;colon & amp | pipe * star ? q # hash (paren) <lt> ~tilde",
    };
    for (const char* folder_name : folder_names) {
        SCOPED_TRACE(folder_name);
        testing::TempDir dir;
        auto folder = dir.path() / folder_name;
        std::filesystem::create_directories(folder);
        auto launcher = folder / "qelm80z-launcher";
        auto record = dir.path() / "record.txt";
        {
            // The inner block closes the stream before the launch, since the script must be
            // complete and Linux refuses to execute a file still open for writing. The script
            // writes its own path and arguments to record.part and then renames it, so record.txt
            // is never seen half written.
            std::ofstream script(launcher);
            script << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                   << (dir.path() / "record.part").string() << "'\nmv '"
                   << (dir.path() / "record.part").string() << "' '" << record.string() << "'\n";
        }
        std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);

        XdgAutostart autostart(dir.path() / "autostart", "com.qelm80z.launcher", "QELM80Z", launcher);
        ASSERT_TRUE(autostart.enable().ok());
        std::string entry = read_file(autostart.entry_path());
        // Skips the six characters of the line feed and "Exec=". The leading line feed pins the
        // match to the start of a line. A line feed within the path is escaped, so the next real
        // one ends the value.
        std::size_t exec = entry.find("\nExec=") + 6;
        EXPECT_EQ(split_exec(entry.substr(exec, entry.find('\n', exec) - exec)),
                  (std::vector<std::string>{launcher.string(), "--hidden"}));
        if (launcher.string().find('%') != std::string::npos) continue;

        // GLib gives null when it cannot load the entry or find the program it names, so this
        // already tests part of the Exec line.
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(autostart.entry_path().c_str());
        ASSERT_NE(info, nullptr) << read_file(autostart.entry_path());
        GError* error = nullptr;
        gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error ? error->message : "");

        // The launch returns without waiting for the script, so this polls for up to 500 times 10
        // ms, about five seconds. If the record never appears, the comparison below fails.
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(read_file(record), launcher.string() + "\n--hidden\n");
    }
}

TEST(XdgAutostart, SystemEntryLivesBesideTheConfigurationFolder) {
    testing::TempDir dir;
    testing::FakeApp app(dir.path());
    // The launcher's own folder is one level below the configuration folder, while the desktop
    // reads entries from "autostart" beside it. This must be set before system_autostart is given
    // the paths.
    app.paths_.config_dir = dir.path() / "config-home" / "com.qelm80z.launcher";
    auto autostart = system_autostart(app.paths(), {"QELM80Z", "com.qelm80z.launcher"});
    ASSERT_TRUE(autostart->enable().ok());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "config-home" / "autostart" /
                                        "com.qelm80z.launcher.desktop"));
}

}  // namespace
}  // namespace qelm::platform
