// The fixture of tests that call command bodies: what a body is given, on a
// recording shell whose folders live in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "ipc/command_context.h"
#include "support/fake_app.h"

namespace qelm::testing {

struct CommandFixture : ::testing::Test {
    TempDir dir;
    FakeApp app{dir.path()};
    ManagedState state;
    ipc::Runtime runtime;
    CommandContext context{app, state, runtime};
};

}  // namespace qelm::testing
