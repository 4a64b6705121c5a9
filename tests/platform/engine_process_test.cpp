// The engine's process as the platform starts it: what it inherits, and what
// ending it takes with it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/run_capture.h"

namespace qelm::platform {
namespace {

using namespace std::chrono_literals;

// Everything the stream gives until its end.
std::string read_to_end(ReadStream& stream) {
    std::string text;
    char buffer[4096];
    for (;;) {
        auto got = stream.read(buffer);
        if (!got || *got == 0) return text;
        text.append(buffer, *got);
    }
}

// Reads the stream to its end on a thread of its own; nullopt when it has
// not ended within the time.
std::optional<std::string> read_to_end_within(std::unique_ptr<ReadStream> stream, std::chrono::seconds time) {
    auto shared = std::shared_ptr<ReadStream>(std::move(stream));
    auto text = std::async(std::launch::async, [shared] { return read_to_end(*shared); });
    if (text.wait_for(time) != std::future_status::ready) {
        std::thread([text = std::move(text)]() mutable { text.wait(); }).detach();
        return std::nullopt;
    }
    return text.get();
}

TEST(EngineProcess, InheritsNoDescriptorButItsThreeStreams) {
    // Descriptors the launcher holds without close-on-exec, as a library may
    // open them.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    auto child = start_with_piped_output({"/bin/sh", {"-c", "ls /proc/$$/fd"}, {}});
    ASSERT_TRUE(child) << child.error();
    (*child)->take_stderr();
    auto listed = read_to_end_within((*child)->take_stdout(), 10s);
    ::close(stray);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, "0\n1\n2\n");
}

TEST(EngineProcess, EndingItEndsWhatItStartedAndItsPipesClose) {
    // The engine starts a helper that keeps both pipes, then waits.
    auto child = start_with_piped_output({"/bin/sh", {"-c", "sleep 300 & echo $!; wait"}, {}});
    ASSERT_TRUE(child) << child.error();
    auto out = (*child)->take_stdout();
    std::string first;
    char c = 0;
    while (true) {
        auto got = out->read(std::span(&c, 1));
        ASSERT_TRUE(got && *got == 1);
        if (c == '\n') break;
        first += c;
    }
    const pid_t helper = std::stoi(first);
    ASSERT_TRUE((*child)->terminate());
    // Both pipes reach their end: nothing of the run holds them any more.
    EXPECT_TRUE(read_to_end_within(std::move(out), 10s).has_value());
    EXPECT_TRUE(read_to_end_within((*child)->take_stderr(), 10s).has_value());
    for (int i = 0; i < 200 && ::kill(helper, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::kill(helper, 0), 0) << "the helper still runs";
    for (int i = 0; i < 200; ++i) {
        auto state = (*child)->try_wait();
        ASSERT_TRUE(state);
        if (state->has_value()) {
            EXPECT_EQ(**state, 1);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    FAIL() << "the engine did not end";
}

TEST(CampaignProbe, InheritsNoDescriptorButItsThreeStreams) {
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    auto run = run_and_capture("/bin/sh", {"-c", "ls /proc/$$/fd"}, 10'000ms);
    ::close(stray);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->standard_output, "0\n1\n2\n");
}

}  // namespace
}  // namespace qelm::platform
#endif
