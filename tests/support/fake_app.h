// An in-memory shell for command tests: a window that records its state, a
// tray that keeps its menu, events kept in order, folders under a temporary
// root, and choosers that answer what the test set.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace qelm::testing {

struct FakeWindow : shell::Window {
    bool visible = true, minimized = false, maximized = false, focused = false, attention = false;
    std::vector<std::string> calls;
    void show() override { visible = true; calls.push_back("show"); }
    void hide() override { visible = false; calls.push_back("hide"); }
    void minimize() override { minimized = true; calls.push_back("minimize"); }
    void unminimize() override { minimized = false; calls.push_back("unminimize"); }
    void maximize() override { maximized = true; calls.push_back("maximize"); }
    void unmaximize() override { maximized = false; calls.push_back("unmaximize"); }
    bool is_maximized() override { return maximized; }
    void set_focus() override { focused = true; calls.push_back("set_focus"); }
    void request_attention(Attention kind) override {
        attention = true;
        calls.push_back(kind == Attention::critical ? "request_attention:critical"
                                                    : "request_attention:informational");
    }
};

struct FakeTray : shell::TrayIcon {
    std::vector<shell::TrayItem> menu;
    std::optional<std::string> fail_with;
    bool shown_by_host = true;
    Status set_menu(const std::vector<shell::TrayItem>& items) override;
    bool hosted() const override { return shown_by_host; }
};

struct RecordedEvent {
    std::string name;
    Json payload;
};

class FakeApp : public shell::App {
public:
    // Folders live under root, which the caller owns (see TempDir).
    explicit FakeApp(const std::filesystem::path& root);

    shell::Window* window(std::string_view label) override;
    shell::TrayIcon* tray(std::string_view id) override;
    Status emit(std::string_view event, const Json& payload) override;
    // Records each event through emit, in order, and reports the delivery
    // run at once, or, with hold_deliveries, when the test runs the held ones.
    Status emit_all(const std::vector<shell::Event>& events, std::function<void()> ran) override;
    bool hold_deliveries = false;
    // Reports the held deliveries run; how many there were.
    std::size_t run_held_deliveries();
    // Deliveries not yet reported run. Thread-safe.
    std::size_t deliveries_in_flight() const;
    // The number of events of each delivery so far, in order. Thread-safe.
    std::vector<std::size_t> delivery_sizes() const;
    // Runs the task at once on the calling thread.
    void post(std::function<void()> task) override { task(); }
    // At once too, or, with hold_pending_tasks, when the test runs them.
    void post_after_pending(std::function<void()> task) override;
    // Runs the tasks held now; how many ran.
    std::size_t run_pending_tasks();
    bool hold_pending_tasks = false;
    // Deliveries through emit_all so far. Thread-safe.
    std::size_t deliveries() const;
    void exit(int code) override;
    // The choosers answer next_choice at once, or, with hold_choosers, when
    // the test calls answer_held_choosers.
    void choose_file(const std::string& title, const std::vector<shell::FileFilter>& filters, Chosen chosen) override;
    void choose_folder(const std::string& title, Chosen chosen) override;
    void choose_save_path(const std::string& suggested_name, Chosen chosen) override;
    // Answers every held chooser with the choice; how many there were.
    std::size_t answer_held_choosers(const std::optional<std::string>& choice);
    Status notify(const std::string& title, const std::string& body) override;
    Status open_with_system(const std::string& target) override;
    const platform::AppPaths& paths() const override { return paths_; }

    // Events so far, in emission order. Thread-safe.
    std::vector<RecordedEvent> events() const;
    // Waits until an event with this name has arrived `count` times.
    bool wait_for_event(const std::string& name, std::size_t count = 1,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::optional<int> exit_code() const;

    platform::AppPaths paths_;
    bool has_window = true;
    bool has_tray = true;
    FakeWindow main_window;
    FakeTray main_tray;
    std::optional<std::string> next_choice;  // answer of the next chooser
    std::vector<std::string> chooser_calls;   // guarded by mutex_ while choosers are held
    bool hold_choosers = false;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::optional<std::string> notify_error;  // the next notifications fail with it
    std::vector<std::string> opened;
    std::optional<std::string> opener_error;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedEvent> events_;  // guarded by mutex_
    std::optional<int> exit_code_;       // guarded by mutex_
    std::vector<Chosen> held_;           // guarded by mutex_
    std::vector<std::function<void()>> pending_tasks_;  // guarded by mutex_
    std::vector<std::size_t> delivery_sizes_;         // guarded by mutex_
    std::vector<std::function<void()>> held_deliveries_;  // guarded by mutex_
    void choose(std::string call, Chosen chosen);
};

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qelm::testing
