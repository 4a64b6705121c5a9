/*
 * Checks the conversion between UTF-8 text and file system paths, for names on disk and for names
 * that are not valid Unicode.
 */
#include "platform/path_text.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/fake_app.h"

namespace qelm::platform {
namespace {

TEST(PathText, NamesFilesWithNonAsciiTextOnDisk) {
    testing::TempDir dir;
    const std::string name = "\xE7\xBA\xA2\xE8\xAD\xA6 Red Alert \xC3\xA9";  // 红警 Red Alert é
    auto path = dir.path() / path_from_utf8(name);
    std::ofstream(path) << "x";
    ASSERT_TRUE(std::filesystem::exists(path));
    bool listed = false;
    // Reads the name back from the folder, which shows what was really stored.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        listed = listed || path_display_text(entry.path().filename()) == name;
    EXPECT_TRUE(listed);
    EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
}

TEST(PathText, ShowsTextThatIsNotUnicodeAsReplacementCharacters) {
    std::filesystem::path broken;
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        // 0xD800 is half of a surrogate pair and not a character by itself.
        broken = std::wstring{L'a', wchar_t(0xD800), L'b'};
    } else {
        // The literal is split because \xFFb would be read as one hex escape.
        broken = std::string("a\xFF" "b");
    }
    EXPECT_EQ(path_display_text(broken), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(path_to_utf8(broken), std::nullopt);
}

}  // namespace
}  // namespace qelm::platform
