/*
 * Checks how a finished game's replay is chosen, stored, pruned and read back. The first tests
 * give made-up listings to the functions that choose and prune; the fixture then runs keep_replay
 * on real folders, where the largest replay is copied to its target and the oldest stored ones are
 * removed. The gzip tests and the read command cover the way out of the store: a file is
 * compressed into a gzip member, then decoded again and compared.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/gzip.h"
#include "engine/replay_store.h"
#include "support/command_fixture.h"
#include "support/dispatch.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Times are minutes from the file clock's epoch, so tests can set ages exactly. Braces evaluate
// from left to right, so the path is built before the name is moved from.
ListedFile file(std::string name, std::uintmax_t size, int minute = 0, bool regular = true) {
    return {fs::path(name), std::move(name), size, fs::file_time_type() + std::chrono::minutes(minute), regular};
}

std::vector<fs::path> paths(std::initializer_list<const char*> names) {
    return std::vector<fs::path>(names.begin(), names.end());
}

TEST(PickEngineReplay, LargestRegularJsonFileLaterOnTies) {
    struct Case {
        const char* name;
        std::vector<ListedFile> listing;
        std::optional<std::size_t> chosen;
    };
    // In the first case c.JSON is the largest, but its upper-case extension does not count, so
    // index 1 wins with 30. A name that is only ".json" has no extension in std::filesystem.
    const Case cases[] = {
        {"largest", {file("a.json", 10), file("b.json", 30), file("c.JSON", 50)}, 1},
        {"later on a tie", {file("a.json", 30), file("b.json", 30)}, 1},
        {"no extension", {file(".json", 99), file("json", 99), file("x.json.bak", 99)}, std::nullopt},
        {"folders and links skipped", {file("big.json", 99, 0, false), file("small.json", 1)}, 1},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pick_engine_replay(c.listing), c.chosen);
    }
}

TEST(PruneReplays, KeepsTheNewestTwenty) {
    std::vector<ListedFile> listing;
    // Higher numbers are older: g100 is at minute 100 and g124 at minute 76. The twenty newest are
    // g100 to g119.
    for (int i = 0; i < 25; ++i) listing.push_back(file("g" + std::to_string(100 + i) + ".json", 1, 100 - i));
    // These three are older than every replay. They must neither be pruned nor take one of the
    // twenty places.
    listing.push_back(file("notes.txt", 1, -500));
    listing.push_back(file("g999.json.part", 1, -500));
    listing.push_back(file("folder.json", 0, -500, false));
    // The five oldest (largest numbers), newest of them first.
    EXPECT_EQ(replays_to_prune(listing),
              paths({"g120.json", "g121.json", "g122.json", "g123.json", "g124.json"}));

    std::vector<ListedFile> same_time;
    // The names run from z down to e, 22 in all with equal times, so the last two of the listing,
    // f and e, are one too many each.
    for (int i = 0; i < 22; ++i) same_time.push_back(file(std::string(1, static_cast<char>('z' - i)) + ".json", 1));
    EXPECT_EQ(replays_to_prune(same_time), paths({"f.json", "e.json"}));
    EXPECT_TRUE(replays_to_prune({file("a.json", 1)}).empty());
}

TEST(PruneReplays, StaleSideFilesAreThoseOfCopiesCutShort) {
    const auto now = fs::file_time_type() + std::chrono::hours(10);
    // The ages are ten hours, two hours and five minutes, so the limit lies between the last two.
    // The side file without numbers in its name counts too, while the finished replay and the
    // folder stay, though both are ten hours old.
    std::vector<ListedFile> listing = {
        file("a.json.7-1.part", 1, 0),          // ten hours old
        file("b.json.part", 1, 8 * 60),         // two hours old
        file("c.json.7-2.part", 1, 10 * 60 - 5),  // a copy under way
        file("d.json", 1, 0),
        file("e.part", 0, 0, false),            // a folder
    };
    EXPECT_EQ(stale_side_files(listing, now), paths({"a.json.7-1.part", "b.json.part"}));
}

struct KeepReplayTest : ::testing::Test {
    testing::TempDir dir;
    fs::path engine_replays = dir.path() / "work" / "replays";
    fs::path store = dir.path() / "store";
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given, so sizes and contents can be compared exactly.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) { return testing::read_file(path); }
};

TEST_F(KeepReplayTest, CopiesTheLargestAndPrunes) {
    write(engine_replays / "a.json", std::string(10, 'a'));
    write(engine_replays / "b.json", std::string(30, 'b'));
    write(engine_replays / "c.JSON", std::string(50, 'c'));
    auto now = fs::file_time_type::clock::now();
    // old10 is 100 hours old and old33 is 77. With the new copy there are 25 replays, so the five
    // oldest, old10 to old14, have to go.
    for (int i = 0; i < 24; ++i) {
        fs::path old = store / ("old" + std::to_string(10 + i) + ".json");
        write(old, "{}");
        fs::last_write_time(old, now - std::chrono::hours(100 - i));
    }
    fs::create_directories(store / "sub.json");
    fs::path target = store / "ABC-123.json";
    // An earlier file under the target's name is replaced, not kept or added to.
    write(target, "previous");
    ASSERT_TRUE(keep_replay(engine_replays, target));
    EXPECT_EQ(read(target), std::string(30, 'b'));
    EXPECT_FALSE(fs::exists(store / "ABC-123.json.part"));
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(store)) stored += entry.is_regular_file();
    // Only regular files are counted, so sub.json is left out, while a side file left behind would
    // make it 21.
    EXPECT_EQ(stored, 20u);
    EXPECT_TRUE(fs::exists(store / "sub.json"));
    EXPECT_FALSE(fs::exists(store / "old10.json"));  // oldest went
    EXPECT_TRUE(fs::exists(store / "old33.json"));
}

TEST_F(KeepReplayTest, PruningRemovesSideFilesLeftByCopiesCutShort) {
    write(engine_replays / "r.json", "replay");
    write(store / "OLD.json.part", "cut short");
    write(store / "NEW.json.9-1.part", "being copied");
    // Only this side file is made old. The other was written just now, so it has to pass for a
    // copy still under way.
    fs::last_write_time(store / "OLD.json.part", fs::file_time_type::clock::now() - std::chrono::hours(3));
    ASSERT_TRUE(keep_replay(engine_replays, store / "ABC.json"));
    EXPECT_FALSE(fs::exists(store / "OLD.json.part"));
    EXPECT_TRUE(fs::exists(store / "NEW.json.9-1.part"));
    EXPECT_EQ(read(store / "ABC.json"), "replay");
}

#ifndef _WIN32  // names that are no valid UTF-8, links and pipes are POSIX
TEST_F(KeepReplayTest, AReplayWhoseNameIsNoValidTextIsKept) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so code that turns this name into text may
    // fail; the path has to be used as it is.
    write(engine_replays / "game-\xff\xfe.json", "odd name");
    fs::create_directories(store);
    ASSERT_TRUE(keep_replay(engine_replays, store / "ABC.json"));
    EXPECT_EQ(read(store / "ABC.json"), "odd name");

    // And such a stored replay is pruned like any other.
    for (int i = 0; i < 20; ++i) write(store / ("n" + std::to_string(i) + ".json"), "{}");
    fs::path odd = store / "old-\xff.json";
    write(odd, "{}");
    // With ABC, ABD, this file and the twenty others the store has 23 replays. Three are too many,
    // and this one is the oldest.
    fs::last_write_time(odd, fs::file_time_type::clock::now() - std::chrono::hours(50));
    write(engine_replays / "game-\xff\xfe.json", "again");
    ASSERT_TRUE(keep_replay(engine_replays, store / "ABD.json"));
    EXPECT_FALSE(fs::exists(odd));
}

TEST_F(KeepReplayTest, ASideFileNameTakenByALinkOrPipeIsNeverWrittenThrough) {
    write(engine_replays / "r.json", "replay");
    fs::create_directories(store);
    write(dir.path() / "victim", "untouched");
    // Every name this process could pick next, taken by a link or a pipe.
    const auto pid = std::to_string(::getpid());
    for (int n = 1; n < 64; ++n) {
        // Side files are named after the target, the process id and a counter. Odd counters get a
        // link to the victim and even ones a pipe, whose opening for writing can block while
        // nobody reads.
        fs::path side = store / ("ABC.json." + pid + "-" + std::to_string(n) + ".part");
        if (n % 2) {
            fs::create_symlink(dir.path() / "victim", side);
        } else {
            ASSERT_EQ(::mkfifo(side.c_str(), 0600), 0);
        }
    }
    auto kept = keep_replay(engine_replays, store / "ABC.json");
    EXPECT_EQ(read(dir.path() / "victim"), "untouched");
    // The copy may fail or may find a free name. Both are accepted, but a success must have stored
    // the whole replay.
    if (kept) {
        EXPECT_EQ(read(store / "ABC.json"), "replay");
    }
}

TEST_F(KeepReplayTest, AReplayThatIsAPipeIsNotCopied) {
    fs::create_directories(engine_replays);
    // Opening a pipe for reading blocks until something opens it for writing, so a copy that tried
    // to read this one would hang the test.
    ASSERT_EQ(::mkfifo((engine_replays / "r.json").c_str(), 0600), 0);
    fs::create_directories(store);
    // Listed as no regular file: nothing to keep, and nothing hangs.
    EXPECT_TRUE(keep_replay(engine_replays, store / "ABC.json"));
    // The call above succeeds without storing anything: a folder with nothing to keep is not an
    // error.
    EXPECT_FALSE(fs::exists(store / "ABC.json"));
}
#endif

TEST_F(KeepReplayTest, NoReplayFolderLeavesTheStoreAlone) {
    for (int i = 0; i < 25; ++i) write(store / (std::to_string(i) + ".json"), "{}");
    // Unlike an empty folder, a missing one is a failure. It also comes before any pruning, which
    // would have cut the 25 files to twenty.
    EXPECT_FALSE(keep_replay(engine_replays, store / "new.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 25);
}

TEST(Gzip, CompressesWithTheFixedHeaderAndRoundTrips) {
    testing::TempDir dir;
    std::string content;
    for (int i = 0; i < 50000; ++i) content += "{\"tick\":" + std::to_string(i) + "}\n";
    fs::path file = dir.path() / "r.json";
    std::ofstream(file, std::ios::binary) << content;
    auto compressed = gzip_file(file);
    ASSERT_TRUE(compressed);
    // There are two layers: the outer one tells of a failure, the inner one is empty when there is
    // no such file.
    ASSERT_TRUE(compressed->has_value());
    const Bytes& bytes = **compressed;
    // The ten header bytes are compared whole, so no file time or name may get into them.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              (Bytes{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF}));
    auto back = gunzip_first_member(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), content);

    // A missing file is a success without a value, which the read command can answer with null.
    auto missing = gzip_file(dir.path() / "none.json");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST(Gzip, DecodesOnlyTheFirstMemberAndStopsAtTheLimit) {
    testing::TempDir dir;
    fs::path file = dir.path() / "zeros";
    std::ofstream(file, std::ios::binary) << std::string(1 << 20, '\0');
    Bytes bomb = **gzip_file(file);
    Bytes twice = bomb;
    // Two complete members one after the other. Decoding both would give 2 MiB, so the size
    // checked below shows that reading stops after the first.
    twice.insert(twice.end(), bomb.begin(), bomb.end());
    auto first = gunzip_first_member(twice);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 1u << 20);

    // The limit is half of the decoded size. Going over it is an error, never a shortened result.
    auto capped = gunzip_first_member(bomb, 1 << 19);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), "replay data too large");
    // Empty input is not an empty replay: even that has a gzip header.
    EXPECT_EQ(gunzip_first_member(Bytes{}).error(), "unexpected end of file");
}

struct ReadReplay : testing::CommandFixture {};

TEST_F(ReadReplay, NullWhenMissingGzipWhenStored) {
    // The space makes the id invalid, which is an error and not the null of an unknown game.
    EXPECT_EQ(testing::finish_here(qelm_read_replay(context, "a g")).error(), "invalid game id");
    auto missing = testing::finish_here(qelm_read_replay(context, "ABCDEF"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->is_null());
    // The folder exists even after a read that found nothing, and the file written next relies on
    // it.
    EXPECT_TRUE(fs::is_directory(app.paths().data_dir / "replays"));
    std::ofstream(app.paths().data_dir / "replays" / "ABCDEF.json", std::ios::binary) << "{\"replay\":1}";
    auto stored = testing::finish_here(qelm_read_replay(context, "ABCDEF"));
    ASSERT_TRUE(stored);
    // The compressed bytes travel as a binary JSON value, not as text.
    auto back = gunzip_first_member(stored->get_binary());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), "{\"replay\":1}");

    // What cannot be opened as a file reads as no replay, not as an error.
    fs::create_directory(app.paths().data_dir / "replays" / "ABC.json");
    auto folder = testing::finish_here(qelm_read_replay(context, "ABC"));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(folder->is_null());
    // An empty replay is still one gzip member.
    std::ofstream(app.paths().data_dir / "replays" / "EEE.json", std::ios::binary);
    auto empty = testing::finish_here(qelm_read_replay(context, "EEE"));
    ASSERT_TRUE(empty);
    // A stored but empty replay gives bytes to decode, which sets it apart from the null of a
    // missing one.
    ASSERT_TRUE(gunzip_first_member(empty->get_binary()));
    EXPECT_TRUE(gunzip_first_member(empty->get_binary())->empty());
}

}  // namespace
}  // namespace qelm::engine
