/*
 * Exercises the real desktop opener and the escaping of notification text. A global test
 * environment points the XDG variables at temporary folders, where a small script is the default
 * handler for web addresses and folders. Each opener test calls open_with_default_handler and then
 * reads back, through wait_for_record, the one argument the script was given. The record file is
 * shared, so it is removed after each read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop_services.h"
#include "platform/notification_markup.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::platform {
namespace {

using testing::read_file;

// The user's default handlers, as the system's opener finds them: a private
// set of XDG folders whose only application records the argument it gets.
// Set before anything in this program asks the desktop for applications.
struct PrivateDesktop : ::testing::Environment {
    testing::TempDir dir;
    std::filesystem::path record = dir.path() / "opened.txt";

    void SetUp() override {
        auto data = dir.path() / "data", config = dir.path() / "config", none = dir.path() / "none";
        std::filesystem::create_directories(data / "applications");
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(none);
        auto recorder = dir.path() / "recorder";
        // The script writes to a .part file and then renames it, so the record appears complete or
        // not at all. wait_for_record polls for mere existence and would otherwise be able to read
        // half an address.
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part'\n"
                                << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
        // The opener runs the script as a program, so it needs the execute permission.
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        std::ofstream(data / "applications" / "recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string() << " %u\n"
            << "MimeType=x-scheme-handler/https;x-scheme-handler/http;inode/directory;\n";
        std::ofstream(config / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
            << "x-scheme-handler/http=recorder.desktop\ninode/directory=recorder.desktop\n";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The system-wide folders point at an empty directory, which keeps handlers installed on
        // the test machine out of the lookup.
        setenv("XDG_DATA_DIRS", none.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", none.c_str(), 1);
    }

    // The handler runs as a separate process, so this polls up to 500 times at 10 ms, about five
    // seconds. Removing the record makes the next caller wait for its own.
    std::string wait_for_record() {
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = read_file(record);
        std::filesystem::remove(record);
        return text;
    }
};

// GoogleTest takes ownership of the environment, so this pointer must not be deleted. Registration
// happens during static initialization, ahead of the test run that calls SetUp.
PrivateDesktop* desktop =
    static_cast<PrivateDesktop*>(::testing::AddGlobalTestEnvironment(new PrivateDesktop));

TEST(SystemOpener, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    auto marker = desktop->dir.path() / "ran";
    // Separators, both forms of command substitution and both quotes are in the address. If a
    // shell ever parsed it, touch would create the marker file.
    std::string url = "https://example.com/a?q=1;touch%20x&r=$(touch " + marker.string() + ")`id`'\"";
    Status opened = open_with_default_handler(url);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(desktop->wait_for_record(), url);
    // Checked after the record has arrived, when the handler has already been started.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SystemOpener, OpensFoldersByTheirAddress) {
    // The space shows that the path survives the trip through an address and back.
    auto folder = desktop->dir.path() / "log folder";
    std::filesystem::create_directories(folder);
    Status opened = open_with_default_handler(folder.string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    // The handler gets the folder back as a path.
    EXPECT_EQ(desktop->wait_for_record(), folder.string());
}

TEST(SystemOpener, NoHandlerIsTheSystemsText) {
    // The private desktop registers only http, https and folders, so this scheme has no handler.
    Status opened = open_with_default_handler("gopher://example.com");
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().empty());
}

TEST(NotificationMarkup, EscapesEverythingAServerCouldRead) {
    EXPECT_EQ(escape_notification_markup("plain text, 你好"), "plain text, 你好");
    EXPECT_EQ(escape_notification_markup("<b>bold</b> & <a href=\"x\">'link'</a>"),
              "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;&apos;link&apos;&lt;/a&gt;");
    // Text that is already escaped is escaped again, so the reader sees exactly what was sent: the
    // ampersand of "&amp;" itself becomes "&amp;".
    EXPECT_EQ(escape_notification_markup("&amp;"), "&amp;amp;");
}

}  // namespace
}  // namespace qelm::platform
