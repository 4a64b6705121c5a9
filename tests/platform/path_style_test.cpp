/*
 * Checks which path texts count as absolute under Windows and POSIX rules, whatever system the
 * test runs on.
 */
#include "platform/path_style.h"

#include <gtest/gtest.h>

namespace qelm::platform {
namespace {

TEST(PathStyle, WhatIsAbsoluteOnEachSystem) {
    struct Case {
        const char* text;
        bool on_windows;
        bool on_posix;
    };
    // C:x.json depends on the current folder of its drive and \x.json on the current drive, so
    // neither is absolute. //server/share is absolute in both styles.
    const Case cases[] = {
        {"C:\\Games\\x.json", true, false},
        {"c:/Games/x.json", true, false},
        {"C:x.json", false, false},
        {"C:", false, false},
        {"\\x.json", false, false},
        {"\\\\server\\share\\x.json", true, false},
        {"//server/share/x.json", true, true},
        {"/home/ann/x.json", false, true},
        {"x.json", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_absolute_path(c.text, PathStyle::windows), c.on_windows) << c.text;
        EXPECT_EQ(is_absolute_path(c.text, PathStyle::posix), c.on_posix) << c.text;
    }
}

}  // namespace
}  // namespace qelm::platform
