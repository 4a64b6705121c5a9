/*
 * Checks the commands that reach outside the window: opening addresses, notifications, attention
 * requests and saving files. The fake app records what it was asked to do and supplies the user's
 * choices and the errors. Most tests go by name through the dispatcher, so argument decoding is
 * covered too, while the address tests call the command directly. The last tests hold the file
 * choosers open to check threading: an open picker must not occupy a worker, and a save must not
 * be written or answered on the thread that delivers the choice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "commands/attention.h"
#include "commands/open_url.h"
#include "ipc/dispatcher.h"
#include "support/command_fixture.h"
#include "support/dispatch.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::ipc {
namespace {

struct ShellCommandsTest : testing::CommandFixture {
    // Built from the context of the base fixture, which is constructed before this member.
    Dispatcher dispatcher{context, ipc::command_table()};

    CommandResult call(std::string_view name, Json args) {
        return testing::call_command(dispatcher, name, std::move(args));
    }
};

TEST_F(ShellCommandsTest, OpenUrlAcceptsOnlyLowerCaseWebSchemes) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.com/a?b=c#d", true},
        {"http://", true},
        {"https://", true},
        {"HTTPS://example.com", false},
        {"Http://example.com", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"/relative/path", false},
        {" https://example.com", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The list of opened addresses outlives each case, so it is emptied to make the checks
        // below speak of this address alone.
        app.opened.clear();
        auto answer = qelm_open_url(context, c.url);
        if (c.opened) {
            ASSERT_TRUE(answer.ok());
            EXPECT_EQ(answer.value(), Json(nullptr));
            EXPECT_EQ(app.opened, std::vector<std::string>{c.url});
        } else {
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error(), "not a web address");
            // A refused address never gets as far as the opener.
            EXPECT_TRUE(app.opened.empty());
        }
    }
}

TEST_F(ShellCommandsTest, OpenUrlPassesTheOpenersError) {
    // The address is valid here, so the error can only come from the opener, and its text must
    // arrive unchanged.
    app.opener_error = "no handler for this address";
    auto answer = qelm_open_url(context, "https://example.com");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "no handler for this address");
}

TEST_F(ShellCommandsTest, NotifyPassesTitleAndBodyAndTheFailureText) {
    auto shown = call("qelm_notify", {{"title", "Message from <b>x</b>"}, {"body", "a & b"}});
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown.value(), Json(nullptr));
    ASSERT_EQ(app.notifications.size(), 1u);
    // The command hands the markup characters on as they are; it does no escaping of its own.
    EXPECT_EQ(app.notifications[0].first, "Message from <b>x</b>");
    EXPECT_EQ(app.notifications[0].second, "a & b");

    app.notify_error = "org.freedesktop.DBus.Error.ServiceUnknown";
    auto failed = call("qelm_notify", {{"title", "t"}, {"body", "b"}});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST_F(ShellCommandsTest, UrgentAttentionShowsTheWindowFirst) {
    app.main_window.visible = false;
    app.main_window.minimized = true;
    ASSERT_TRUE(call("qelm_attention", {{"urgent", true}}).ok());
    // An urgent request first goes through the same three steps as qelm_show, then asks for
    // critical attention.
    EXPECT_EQ(app.main_window.calls,
              (std::vector<std::string>{"show", "unminimize", "set_focus", "request_attention:critical"}));

    app.main_window.calls.clear();
    ASSERT_TRUE(call("qelm_attention", {{"urgent", false}}).ok());
    // A request that is not urgent leaves the window where it is and takes no focus.
    EXPECT_EQ(app.main_window.calls, std::vector<std::string>{"request_attention:informational"});

    // Having no window is not an error, even for an urgent request.
    app.has_window = false;
    auto answer = call("qelm_attention", {{"urgent", true}});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json(nullptr));
}

using testing::read_file;

TEST_F(ShellCommandsTest, SaveFileWritesTheWholeFileOrAnswersFalse) {
    // The target already exists, so the save has to replace its content. The size check further
    // down would notice leftovers.
    auto target = dir.path() / "qelm80z-g1.json";
    {
        std::ofstream old(target);
        old << "an older and much longer content than the new one";
    }
    Json bytes = Json::array();
    // The pattern runs through all 256 byte values, including zero and those above 127, so any
    // treatment of the data as text would show.
    for (int i = 0; i < 300000; ++i) bytes.push_back(i % 256);

    // The fake chooser answers with this path, as if the user had picked it.
    app.next_choice = target.string();
    auto saved = call("qelm_save_file", {{"name", "qelm80z-g1.json"}, {"bytes", bytes}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved.value(), Json(true));
    EXPECT_EQ(app.chooser_calls, std::vector<std::string>{"save:qelm80z-g1.json"});
    std::string written = read_file(target);
    ASSERT_EQ(written.size(), 300000u);
    // The step is 16 * 256 + 3, so the expected value moves on by 3 with each sample (0, 3, 6 and
    // so on) instead of hitting the same byte each time.
    for (std::size_t i = 0; i < written.size(); i += 4099)
        ASSERT_EQ(static_cast<std::uint8_t>(written[i]), i % 256);

    // Cancelled, and a place that is not a file-system path.
    for (std::optional<std::string> choice :
         {std::optional<std::string>(), std::optional<std::string>("relative.json"),
          std::optional<std::string>("")}) {
        app.next_choice = choice;
        auto answer = call("qelm_save_file", {{"name", "x.json"}, {"bytes", {1, 2}}});
        ASSERT_TRUE(answer.ok());
        // Not saving because of the choice is an ordinary false; errors are kept for writes that
        // fail.
        EXPECT_EQ(answer.value(), Json(false));
    }
}

// Pickers the user leaves open hold no worker: more of them than there are
// workers, and every other asynchronous command still answers.
TEST_F(ShellCommandsTest, OpenPickersLeaveTheWorkersFree) {
    // From here on a chooser stays open until answer_held_choosers is called.
    app.hold_choosers = true;
    struct Answers {
        std::mutex mutex;
        std::vector<Json> values;  // guarded by mutex
        std::condition_variable changed;
    };
    // Each callback shares ownership of the answers. A failed ASSERT leaves the test early, and a
    // late callback must not write to a dead local.
    auto answers = std::make_shared<Answers>();
    auto record = [answers](CommandResult result) {
        std::lock_guard lock(answers->mutex);
        // An error is stored as its text, so it would match neither of the values counted at the
        // end.
        answers->values.push_back(result ? result.value() : Json(result.error()));
        answers->changed.notify_all();
    };
    const std::size_t pickers = 6;
    for (std::size_t i = 0; i < pickers; ++i) {
        // Even numbers save and odd ones configure, which makes three pickers of each kind.
        if (i % 2) {
            ASSERT_TRUE(dispatcher.dispatch("qelm_configure", {{"kind", "retail"}}, record));
        } else {
            ASSERT_TRUE(dispatcher.dispatch("qelm_save_file", {{"name", "r.json"}, {"bytes", {1}}}, record));
        }
    }
    auto other = std::make_shared<std::promise<CommandResult>>();
    ASSERT_TRUE(dispatcher.dispatch("qelm_read_replay", {{"gameId", "ABC"}},
                                    [other](CommandResult result) { other->set_value(std::move(result)); }));
    auto answered = other->get_future();
    // If the open pickers held the workers, this command would stay queued and the wait would run
    // out after ten seconds.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // No replay with this id was stored, and the answer for that is null rather than an error.
    EXPECT_TRUE(answered.get().value().is_null());

    // The pickers answer once the user has chosen (here: cancelled).
    std::size_t chosen = 0;
    // A dispatched command may not have opened its picker yet, so one call can find fewer than
    // six. The loop adds up what each round answered, for at most about ten seconds.
    for (int i = 0; i < 1000 && chosen < pickers; ++i) {
        chosen += app.answer_held_choosers(std::nullopt);
        if (chosen < pickers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(chosen, pickers);
    std::unique_lock lock(answers->mutex);
    // The predicate is tested before waiting, so answers that came in earlier are not missed. The
    // lock is then held while the values are counted.
    ASSERT_TRUE(answers->changed.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return answers->values.size() == pickers; }));
    // A cancelled save answers false and a cancelled configure answers null, three times each.
    EXPECT_EQ(std::count(answers->values.begin(), answers->values.end(), Json(false)), 3);
    EXPECT_EQ(std::count(answers->values.begin(), answers->values.end(), Json(nullptr)), 3);
}

// The choice arrives on the main loop; the write happens elsewhere, so a large
// replay never freezes the window, and the answer comes once the file is whole.
TEST_F(ShellCommandsTest, SaveFileWritesOffTheLoopThatDeliversTheChoice) {
    app.hold_choosers = true;
    auto target = dir.path() / "big.json";
    // The thread is noted inside the callback, since that is the only place that shows where the
    // answer was produced.
    auto answered = std::make_shared<std::promise<std::pair<CommandResult, std::thread::id>>>();
    ASSERT_TRUE(dispatcher.dispatch("qelm_save_file", {{"name", "big.json"}, {"bytes", {7, 8, 9}}},
                                    [answered](CommandResult result) {
                                        answered->set_value({std::move(result), std::this_thread::get_id()});
                                    }));
    std::size_t delivered = 0;
    for (int i = 0; i < 1000 && delivered == 0; ++i) {
        // This thread plays the main loop: the choice is delivered from here, and it may take a
        // few rounds until the picker is open.
        delivered = app.answer_held_choosers(target.string());
        if (delivered == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(delivered, 1u);
    auto future = answered->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [result, thread] = future.get();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), Json(true));
    // The answer came from another thread than the one that delivered the choice.
    EXPECT_NE(thread, std::this_thread::get_id());
    // Read straight after the answer without further waiting, so the file must be complete by
    // then.
    EXPECT_EQ(read_file(target), std::string("\x07\x08\x09"));
}

TEST_F(ShellCommandsTest, SaveFileFailureIsTheSystemsText) {
    // The parent folder does not exist, and the save does not create it.
    app.next_choice = (dir.path() / "missing-folder" / "x.json").string();
    auto answer = call("qelm_save_file", {{"name", "x.json"}, {"bytes", {1}}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "No such file or directory");

    app.next_choice = dir.path().string();  // a folder
    auto folder = call("qelm_save_file", {{"name", "x.json"}, {"bytes", {1}}});
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Is a directory");
}

}  // namespace
}  // namespace qelm::ipc
