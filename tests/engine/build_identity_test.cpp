/*
 * Checks how a build description becomes a short identity and where the description is found.
 * build_identity_from_description is pure text work and is tested with a table.
 * read_build_description looks beside the engine first and falls back to the resources only for
 * the bundled engine. The last test runs the whole path through the command, including the choice
 * between an engine beside the launcher and a configured one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_table.h"
#include "engine/build_identity.h"
#include "ipc/dispatcher.h"
#include "platform/whole_file.h"
#include "shell/app.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;

TEST(BuildIdentity, FromDescriptions) {
    struct Case {
        const char* name;
        std::string description;
        const char* identity;
    };
    // In the worked example the revision is cut to its first 12 characters, "0123456789ab". Of the
    // options, release and fast are excluded by name and Lua by its capital; a, hd-2 and zoom are
    // sorted and joined with dots. A missing revision gives "unknown", but one that is present and
    // empty gives an empty text. Sorting goes by byte, and a hyphen is lower than a digit, so a-z
    // comes before a9.
    const Case cases[] = {
        {"worked example",
         "Revision: 0123456789abcdef0123\nOptions: --release --zoom --Lua --hd-2 --fast --a\n",
         "0123456789ab.a.hd-2.zoom"},
        {"carriage returns change nothing",
         "Revision: 0123456789abcdef0123\r\nOptions: --release --zoom --Lua --hd-2 --fast --a\r\n",
         "0123456789ab.a.hd-2.zoom"},
        {"nothing known", "", "unknown"},
        {"options without a revision", "Options: --b --a", "unknown.a.b"},
        {"short revision stays whole", "Revision: abc1234", "abc1234"},
        {"the last revision counts", "Revision: first\nRevision: second", "second"},
        {"an empty revision", "Revision: first\nRevision:", ""},
        {"revision cut by characters, not bytes",
         "Revision: \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
        {"unicode white space around the revision", "Revision:\u3000\tabc\u00a0 ", "abc"},
        {"prefixes are case-sensitive and must start the line",
         "revision: lower\n Revision: indented\nOptions:--x\n  Options: --y", "unknown.x"},
        {"the last options line replaces the list",
         "Revision: r\nOptions: --a --b\nOptions: --release --Upper", "r"},
        {"repeated options stay", "Revision: r\nOptions: --b --a --b", "r.a.b.b"},
        {"excluded names", "Revision: r\nOptions: --dev --fast --profile --release --devx",
         "r.devx"},
        {"characters outside the allowed set",
         "Revision: r\nOptions: --A --a_b --a=b --a.b --\u00e9 -x x ---dash --9-z",
         "r.-dash.9-z"},
        {"a bare pair of hyphens is an empty name", "Revision: r\nOptions: -- --a", "r..a"},
        {"options split at unicode white space", "Revision: r\nOptions:\u2003--b\u3000--a\u0085--c",
         "r.a.b.c"},
        {"byte order, not alphabetical", "Revision: r\nOptions: --b --B1 --a-z --a9 --a",
         "r.a.a-z.a9.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_identity_from_description(c.description), c.identity);
    }
}

struct BuildDescription : ::testing::Test {
    testing::TempDir dir;
    fs::path engine_folder = dir.path() / "engine";
    fs::path resources = dir.path() / "resources";
    fs::path engine = engine_folder / "qelm80z";

    // Creates missing parent folders, so tests can name files anywhere below dir. A failed ASSERT
    // here ends only this helper, not the calling test.
    void put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::write_file_whole(file, text).ok());
    }
};

TEST_F(BuildDescription, ReadBesideTheEngineElseInTheResourcesOfTheBundledOne) {
    // No engine at all gives an empty description, not an error.
    EXPECT_EQ(read_build_description(std::nullopt, std::nullopt, resources), "");
    EXPECT_EQ(read_build_description(fs::path("qelm80z"), std::nullopt, resources), "");

    put(resources / "build-info.txt", "Revision: resources");
    // The arguments are the engine in use, the bundled engine if there is one, and the resources
    // folder. The resources describe the bundled engine only, so they are ignored unless both
    // paths agree.
    EXPECT_EQ(read_build_description(engine, std::nullopt, resources), "");
    EXPECT_EQ(read_build_description(engine, engine, resources), "Revision: resources");
    EXPECT_EQ(read_build_description(engine, engine_folder / "other", resources), "");

    // The byte 0xff cannot occur in UTF-8. An unreadable description counts as absent, so the
    // bundled engine still falls back to the resources.
    put(engine_folder / "build-info.txt", "Revision: \xff");  // not UTF-8: not read
    EXPECT_EQ(read_build_description(engine, std::nullopt, resources), "");
    EXPECT_EQ(read_build_description(engine, engine, resources), "Revision: resources");

    put(engine_folder / "build-info.txt", "Revision: beside");
    // A readable file beside the engine wins even when the engine is the bundled one.
    EXPECT_EQ(read_build_description(engine, engine, resources), "Revision: beside");

    // A bare relative name is a file of the current folder, as for a launch.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process and must be put back for later tests. The
    // check in between is an EXPECT, so a failure does not skip the restoring line.
    fs::current_path(engine_folder);
    EXPECT_EQ(read_build_description(fs::path("qelm80z"), std::nullopt, resources), "Revision: beside");
    fs::current_path(before);
}

TEST_F(BuildDescription, CommandUsesTheEngineBesideTheLauncher) {
    testing::FakeApp app{dir.path()};
    ManagedState state;
    ipc::Runtime runtime;
    ipc::Dispatcher dispatcher{CommandContext{app, state, runtime}, ipc::command_table()};
    // The answer is read as soon as dispatch returns, so this relies on the command answering
    // before that. Otherwise value() would throw on the empty optional.
    auto identity = [&] {
        std::optional<CommandResult> answer;
        dispatcher.dispatch("qelm_build_identity", Json::object(),
                            [&](CommandResult result) { answer = std::move(result); });
        return answer.value().value();
    };

    // With neither a configured engine nor one beside the launcher, there is no description to
    // read.
    EXPECT_EQ(identity(), Json("unknown"));

    // A configured engine elsewhere.
    put(engine, "#!/bin/sh\n");
    put(engine_folder / "build-info.txt", "Revision: configured\nOptions: --hd");
    // Dumping the path as JSON adds the quotes and escapes whatever the path contains.
    put(app.paths().config_dir / "launcher.json",
        "{\n  \"executable\": " + Json(engine.string()).dump() + ",\n  \"retail\": null\n}");
    EXPECT_EQ(identity(), Json("configured.hd"));

    // The engine beside the launcher wins over the configured one.
    const fs::path bin = app.paths().executable->parent_path();
    put(bin / "qelm80z", "#!/bin/sh\n");
    // The engine is chosen first and only then described. The one beside the launcher has no
    // description yet, so the answer is "unknown" and not the configured engine's identity.
    EXPECT_EQ(identity(), Json("unknown"));
    put(bin / "build-info.txt", "Revision: 0123456789abcdef\nOptions: --release --zoom");
    // Each call looks at the files afresh, so the new description shows at once: 16 characters cut
    // to 12, and release left out.
    EXPECT_EQ(identity(), Json("0123456789ab.zoom"));
}

}  // namespace
}  // namespace qelm::engine
