// The probe and the build identity against the stand-in engine, steered by
// sim-probe.txt in the retail folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "engine/build_identity.h"
#include "engine/probe.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each probe call rewrites the mode file before it starts the engine, so one test can run several
// modes in turn.
struct StandInProbe : ::testing::Test {
    testing::TempDir dir;
    fs::path engine = QELM_SIM_ENGINE;
    fs::path retail = dir.path() / "retail";

    Result<std::string> probe(const std::string& mode, std::chrono::milliseconds limit = 20s) {
        fs::create_directories(retail);
        // The stream is a temporary, closed at the end of this statement, so the mode is on disk
        // before the engine starts.
        std::ofstream(retail / "sim-probe.txt") << mode << "\n";
        return run_engine_probe(engine, retail, limit);
    }
};

TEST_F(StandInProbe, AnswersItsCatalogue) {
    auto output = probe("ok");
    ASSERT_TRUE(output.ok()) << output.error();
    Json catalogue = Json::parse(*output);
    ASSERT_TRUE(catalogue["campaigns"].is_array());
    EXPECT_FALSE(catalogue["campaigns"].empty());
    for (const Json& campaign : catalogue["campaigns"]) {
        EXPECT_TRUE(campaign["id"].is_string());
        EXPECT_TRUE(campaign["debug_only"].is_boolean());
        EXPECT_TRUE(campaign["missions"].is_array());
    }

    // A run that also writes a lot to standard error must give the same answer as the plain one.
    auto despite_errors = probe("big-stderr");
    ASSERT_TRUE(despite_errors.ok()) << despite_errors.error().substr(0, 100);
    EXPECT_EQ(*despite_errors, *output);
    EXPECT_EQ(probe("empty").value(), "");
}

TEST_F(StandInProbe, Failures) {
    // The retail path in the text shows that the folder given to the probe reached the engine.
    EXPECT_EQ(probe("fail").error(), "probe failed: no game data in " + retail.string());
    // The index counts from zero: fifteen valid bytes come before the bad one.
    EXPECT_EQ(probe("not-utf8").error(), "invalid utf-8 sequence of 1 bytes from index 15");
    EXPECT_EQ(probe("hang", 300ms).error(), "qelm80z did not answer the probe within 300 ms");
}

TEST(StandInIdentity, ComesFromTheBuildInfoBesideIt) {
    const fs::path engine = QELM_SIM_ENGINE;
    // Passes no optional values, so the engine path is the only input given.
    EXPECT_EQ(build_identity_from_description(read_build_description(engine, std::nullopt,
                                                                     std::nullopt)),
              "5e1f00d5a1b2.hd.lan.sim");
}

}  // namespace
}  // namespace qelm::engine
