/*
 * Drives the map commands through a fixture with a temporary data folder and checks both their
 * answers and what they leave on disk. An installed map is the file named by its SHA-256 digest
 * plus ".map" under data_dir/maps, so many cases plant, enlarge or block that file by hand before
 * calling a command. A command ends in one of three ways here: a failure with a text, a success
 * holding null for a map that is not there, or a success holding a value. Dropped maps take
 * another route: they are read from a given path and judged by extension, file kind and size.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>

#include "content/map_store.h"
#include "platform/whole_file.h"
#include "support/command_fixture.h"
#include "support/digests.h"
#include "support/fake_app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

// The digest of zero bytes. It has the right form but does not belong to "abc", which makes it
// useful for the mismatch case as well.
const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
using testing::abc_digest;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The invalid digests are each one step away from a valid one: upper case, 63 or 65 characters, or
// 64 characters with a last one that is not a hex digit. A check of length alone or of characters
// alone would let some of them through.
TEST(MapDigest, OnlyLowerCaseHexOf64Characters) {
    struct Case {
        std::string digest;
        bool valid;
    };
    const Case cases[] = {
        {abc_digest, true},
        {empty_digest, true},
        {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", false},
        {abc_digest.substr(0, 63), false},
        {abc_digest + "0", false},
        {abc_digest.substr(0, 63) + "g", false},
        {abc_digest.substr(0, 63) + " ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        auto checked = check_map_digest(c.digest);
        EXPECT_EQ(checked.ok(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(checked.error(), "invalid map digest");
        }
    }
    // Ties the shared constant to the real hash function; the install cases below rely on
    // abc_digest being the digest of "abc".
    EXPECT_EQ(sha256_hex(bytes_of("abc")), abc_digest);
}

struct MapStoreTest : testing::CommandFixture {
    fs::path maps() const { return app.paths().data_dir / "maps"; }
};

TEST_F(MapStoreTest, InstallThenHasAndRead) {
    auto missing = qelm_read_map(context, abc_digest);
    // This asserts that the command succeeded, not that a map exists. A missing map is an ordinary
    // answer, told apart by the null value.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->is_null());
    EXPECT_EQ(*qelm_has_map(context, abc_digest), false);

    ASSERT_TRUE(qelm_install_map(context, abc_digest, bytes_of("abc")));
    EXPECT_EQ(*qelm_has_map(context, abc_digest), true);
    auto read = qelm_read_map(context, abc_digest);
    ASSERT_TRUE(read);
    EXPECT_EQ(Bytes(read->get_binary()), bytes_of("abc"));
    // The bytes go through a side file before they get their final name, and a finished install
    // must not leave it behind.
    EXPECT_FALSE(fs::exists(maps() / (abc_digest + ".part")));
    // An empty map is a legal one, as long as its digest matches.
    ASSERT_TRUE(qelm_install_map(context, empty_digest, {}));
}

TEST_F(MapStoreTest, MismatchAndBadDigestTouchNothing) {
    // The digest is well formed, so the refusal comes from comparing it with the bytes. The
    // missing data folder afterwards shows that the comparison runs before any folder is created.
    auto mismatch = qelm_install_map(context, empty_digest, bytes_of("abc"));
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error(), "map digest mismatch");
    EXPECT_FALSE(fs::exists(app.paths().data_dir));

    fs::create_directories(maps());
    // With this file in place, a lookup that skipped the form check could answer true. The command
    // must report the bad digest instead.
    std::ofstream(maps() / "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD.map") << "abc";
    auto upper = qelm_has_map(context, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    ASSERT_FALSE(upper);
    EXPECT_EQ(upper.error(), "invalid map digest");
}

TEST_F(MapStoreTest, EveryDigestCommandChecksTheDigestFirst) {
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const std::string bad_digests[] = {upper, abc_digest.substr(0, 63), abc_digest + "a",
                                       abc_digest.substr(0, 63) + "x"};
    // Runs the three commands that take a digest, in the order listed, and collects their results
    // so that one loop can demand the same error from each.
    auto run_all = [&](const std::string& digest) {
        // The bytes match the digest's meaning, so only the form can fail.
        return std::vector<CommandResult>{qelm_has_map(context, digest), qelm_read_map(context, digest),
                                          qelm_install_map(context, digest, bytes_of("abc"))};
    };
    for (const std::string& digest : bad_digests) {
        SCOPED_TRACE(digest);
        for (const CommandResult& result : run_all(digest)) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "invalid map digest");
        }
    }
    EXPECT_FALSE(fs::exists(app.paths().data_dir));  // the disk was not touched

    // Also when a file of that name is there.
    fs::create_directories(maps());
    std::ofstream(maps() / (upper + ".map")) << "abc";
    for (const CommandResult& result : run_all(upper)) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "invalid map digest");
    }
}

TEST_F(MapStoreTest, AFolderNamedLikeAMapIsNoMap) {
    // Existence of the path is not enough: has answers false and read answers null unless a file
    // stands there.
    fs::create_directories(maps() / (abc_digest + ".map"));
    EXPECT_EQ(*qelm_has_map(context, abc_digest), false);
    EXPECT_TRUE(qelm_read_map(context, abc_digest)->is_null());
}

TEST_F(MapStoreTest, DroppedMaps) {
    // Writes a file of the given size into the temporary folder and returns its path, so a table
    // row can create its own input.
    auto file = [&](const std::string& name, std::size_t size) {
        fs::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'm');
        return path.string();
    };
    // A row without an error expects success with exactly size bytes; rows with an error leave
    // size at 0, unused.
    struct Case {
        std::string path;
        std::optional<std::string> error;
        std::size_t size = 0;
    };
    // The limit is inclusive: dropped_map_limit bytes are read, one byte more is refused. A name
    // such as ".map" has no extension, since its only dot leads the name. The row for a missing
    // file gets past the extension check and so reports the system's text.
    const Case cases[] = {
        {file("a.MAP", 3), std::nullopt, 3},
        {file("b.Yrm", 0), std::nullopt, 0},
        {file("c.mpr", 5), std::nullopt, 5},
        {file("d.map.txt", 1), "invalid_map"},
        {file(".map", 1), "invalid_map"},
        {file("nodot", 1), "invalid_map"},
        {file("limit.map", dropped_map_limit), std::nullopt, dropped_map_limit},
        {file("over.map", dropped_map_limit + 1), "map_too_large"},
        {(dir.path() / "missing.map").string(), "No such file or directory"},
        // The extension is the last component's, whatever separator follows.
        {file("e.map", 1) + "/", "Not a directory"},
        {file("f.map", 1) + "/.", "Not a directory"},
        {(dir.path() / "..").string(), "invalid_map"},
        {"/", "invalid_map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto read = qelm_read_dropped_map(context, c.path);
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), *c.error);
            // The two checks answer codes; the system's texts are passed on.
            bool is_code = c.error->find(' ') == std::string::npos;
            // A code such as "invalid_map" has no space, while the system texts in this table do,
            // so the space decides which kind is expected.
            EXPECT_EQ(read.failure().kind, is_code ? ErrorKind::code : ErrorKind::system);
        } else {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->get_binary().size(), c.size);
        }
    }
}

#ifndef _WIN32  // named pipes and /dev/zero are POSIX
TEST_F(MapStoreTest, ADroppedPipeOrDeviceNeitherHangsNorFillsMemory) {
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The kind must therefore be found out without a blocking open, or this test hangs.
    fs::path pipe = dir.path() / "pipe.map";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto from_pipe = qelm_read_dropped_map(context, pipe.string());
    ASSERT_FALSE(from_pipe);
    EXPECT_EQ(from_pipe.error(), "invalid_map");

    fs::path device = dir.path() / "zero.map";
    // The link's own name passes the extension check, so the refusal has to come from looking at
    // what the link leads to. Reading /dev/zero never reaches an end.
    fs::create_symlink("/dev/zero", device);
    auto from_device = qelm_read_dropped_map(context, device.string());
    ASSERT_FALSE(from_device);
    EXPECT_EQ(from_device.error(), "invalid_map");
}

TEST_F(MapStoreTest, AFailedMoveLeavesNoSideFile) {
    // A folder occupies the final name, so the side file can be written but not moved into place.
    // The one entry counted at the end is this folder; a left-over side file would make it two.
    fs::create_directories(maps() / (abc_digest + ".map") / "inside");
    auto installed = qelm_install_map(context, abc_digest, bytes_of("abc"));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Is a directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(maps()), fs::directory_iterator()), 1);
}

// A reader beside a process that installs the same map over and over never
// meets a map cut short.
TEST_F(MapStoreTest, AReaderBesideAnotherInstallingProcessAlwaysSeesTheWholeMap) {
    const Bytes map(64 * 1024, 'm');
    const std::string digest = sha256_hex(map);
    ASSERT_TRUE(qelm_install_map(context, digest, map));
    // The child repeats the install while the parent reads. It leaves through _exit so that it
    // does not return into the test runner or destroy the fixture, whose folder the parent still
    // uses.
    pid_t installer = ::fork();
    ASSERT_GE(installer, 0);
    if (installer == 0) {
        for (int i = 0; i < 300; ++i)
            if (!qelm_install_map(context, digest, map)) ::_exit(1);
        ::_exit(0);
    }
    int short_reads = 0;
    for (int i = 0; i < 300; ++i) {
        auto read = qelm_read_map(context, digest);
        // A failure, a null and a wrong size all count as short reads, because the map was
        // installed before the fork and must stay whole throughout.
        if (!read || read->is_null() || read->get_binary().size() != map.size()) ++short_reads;
    }
    int status = 0;
    // The child is collected before the count is checked, and its exit code shows that its 300
    // installs succeeded too.
    ASSERT_EQ(::waitpid(installer, &status, 0), installer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(short_reads, 0);
}

TEST_F(MapStoreTest, AnInstalledMapClaimingTerabytesIsRefusedNotRead) {
    ASSERT_TRUE(qelm_install_map(context, abc_digest, bytes_of("abc")));
    // Sets the size to 2 TiB. The read must refuse on the size the file claims, before reserving
    // memory for it.
    fs::resize_file(maps() / (abc_digest + ".map"), std::uintmax_t(2) << 40);  // sparse
    auto read = qelm_read_map(context, abc_digest);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "map file too large");
}

TEST_F(MapStoreTest, ADroppedMapOverTheLimitIsTooLargeEvenWhenUnreadable) {
    // Without read permission an open would normally fail with a system text. Getting
    // "map_too_large" shows that the size is judged before the content is opened.
    fs::path path = dir.path() / "locked.map";
    std::ofstream(path, std::ios::binary) << std::string(dropped_map_limit + 1, 'm');
    fs::permissions(path, fs::perms::none);
    auto read = qelm_read_dropped_map(context, path.string());
    // Permissions come back before the assertions, since a failed ASSERT leaves the test at once.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "map_too_large");
}
#endif

}  // namespace
}  // namespace qelm::content
