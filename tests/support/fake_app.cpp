/*
 * Plays the desktop shell in memory: requests are recorded and answered at once on the calling
 * thread, unless a test sets one of the hold flags, which queue the callbacks until the test
 * releases them. One mutex guards the queues and the recorded events. Callbacks run only after it
 * is released, because they may call back into the app and the mutex is not recursive. Recording
 * an event also signals the condition variable on which wait_for_event sleeps. The temporary
 * folders that such tests use are made here as well.
 */
#include "support/fake_app.h"

#include <random>
#include <stdexcept>

namespace qelm::testing {

Status FakeTray::set_menu(const std::vector<shell::TrayItem>& items) {
    // A failing call leaves the previous menu in place. The error is not used up, so later calls
    // fail too until the test clears it.
    if (fail_with) return fail(*fail_with);
    menu = items;
    return {};
}

// Creates only the temporary folder, and root with it if needed. The other paths are mere names
// until something creates them.
FakeApp::FakeApp(const std::filesystem::path& root) {
    paths_.config_dir = root / "config";
    paths_.data_dir = root / "data";
    paths_.log_dir = root / "data" / "logs";
    paths_.temp_dir = root / "tmp";
    paths_.executable = root / "bin" / "qelm80z-launcher";
    std::filesystem::create_directories(paths_.temp_dir);
}

shell::Window* FakeApp::window(std::string_view label) {
    // Gives null for a label other than main, or when the test has taken the window away. The
    // pointer refers to a member and lives as long as the app.
    return has_window && label == "main" ? &main_window : nullptr;
}

shell::TrayIcon* FakeApp::tray(std::string_view id) {
    return has_tray && id == "main" ? &main_tray : nullptr;
}

Status FakeApp::emit(std::string_view event, const Json& payload) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), payload});
    }
    // Notified after the lock is released, so that a woken waiter does not block on it at once.
    changed_.notify_all();
    return {};
}

Status FakeApp::emit_all(const std::vector<shell::Event>& events, std::function<void()> ran) {
    // emit locks the mutex itself, so it must not be held around this loop.
    for (const auto& event : events) (void)emit(event.name, event.payload);
    {
        std::lock_guard lock(mutex_);
        // Counted once per call, so an empty batch is a delivery too, of size 0.
        delivery_sizes_.push_back(events.size());
        if (hold_deliveries) {
            // The events are recorded already; only the report that they were delivered waits.
            held_deliveries_.push_back(std::move(ran));
            return {};
        }
    }
    if (ran) ran();
    return {};
}

std::size_t FakeApp::run_held_deliveries() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole queue at once. A callback that causes another held delivery puts it into
        // the fresh queue, where it waits for the next call and is not counted in this one.
        held.swap(held_deliveries_);
    }
    for (auto& ran : held)
        if (ran) ran();
    return held.size();
}

// Falls to zero as soon as run_held_deliveries takes the queue, before the callbacks have run.
std::size_t FakeApp::deliveries_in_flight() const {
    std::lock_guard lock(mutex_);
    return held_deliveries_.size();
}

std::size_t FakeApp::deliveries() const {
    std::lock_guard lock(mutex_);
    return delivery_sizes_.size();
}

std::vector<std::size_t> FakeApp::delivery_sizes() const {
    std::lock_guard lock(mutex_);
    return delivery_sizes_;
}

void FakeApp::post_after_pending(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (hold_pending_tasks) {
            pending_tasks_.push_back(std::move(task));
            return;
        }
    }
    // Runs nested in the caller, before this method returns.
    task();
}

std::size_t FakeApp::run_pending_tasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(pending_tasks_);
    }
    // Tasks must be callable: unlike the delivery reports they are not checked, and an empty
    // std::function would throw here. Tasks posted meanwhile with the hold flag still set wait for
    // the next call.
    for (auto& task : tasks) task();
    return tasks.size();
}

// Only records the code, and the test process goes on. A second call replaces the first code.
void FakeApp::exit(int code) {
    {
        std::lock_guard lock(mutex_);
        exit_code_ = code;
    }
    changed_.notify_all();
}

// The common path of the three choosers. The recorded text is the kind and the title or name, so
// choosing a file with the title "Map" is kept as "file:Map".
void FakeApp::choose(std::string call, Chosen chosen) {
    {
        std::lock_guard lock(mutex_);
        chooser_calls.push_back(std::move(call));
        if (hold_choosers) {
            held_.push_back(std::move(chosen));
            changed_.notify_all();
            return;
        }
    }
    // The set answer serves one chooser only: the exchange leaves nullopt behind, which the next
    // chooser receives unless the test sets a new one.
    chosen(std::exchange(next_choice, std::nullopt));
}

void FakeApp::choose_file(const std::string& title, const std::vector<shell::FileFilter>&, Chosen chosen) {
    choose("file:" + title, std::move(chosen));
}

void FakeApp::choose_folder(const std::string& title, Chosen chosen) {
    choose("folder:" + title, std::move(chosen));
}

void FakeApp::choose_save_path(const std::string& suggested_name, Chosen chosen) {
    choose("save:" + suggested_name, std::move(chosen));
}

std::size_t FakeApp::answer_held_choosers(const std::optional<std::string>& choice) {
    std::vector<Chosen> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    // Every held chooser gets the same choice; next_choice plays no part here and stays as it was.
    for (auto& chosen : held) chosen(choice);
    return held.size();
}

Status FakeApp::notify(const std::string& title, const std::string& body) {
    // A failing call is not added to the list, and the error stays set for the calls after it.
    if (notify_error) return fail(*notify_error);
    notifications.emplace_back(title, body);
    return {};
}

Status FakeApp::open_with_system(const std::string& target) {
    if (opener_error) return fail(*opener_error);
    opened.push_back(target);
    return {};
}

std::vector<RecordedEvent> FakeApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool FakeApp::wait_for_event(const std::string& name, std::size_t count,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate counts all events since the app was made, so those that came before this call
    // count too, and more than asked for is enough. On a timeout the result is false.
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& event : events_) seen += event.name == name;
        return seen >= count;
    });
}

std::optional<int> FakeApp::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

TempDir::TempDir() {
    // create_directory answers false for a name that exists: draw again.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 draw(seed());
    // Both bounds are inclusive and sizeof counts the terminating zero: 36 letters and digits give
    // 37, so the last index is 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    auto base = std::filesystem::temp_directory_path();
    // Only names already taken lead to another attempt; a base folder that is missing or not
    // writable makes create_directory throw at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "qelm-test-";
        for (int i = 0; i < 8; ++i) name += letters[pick(draw)];
        if (std::filesystem::create_directory(base / name)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code is needed because an exception that leaves a destructor ends
    // the program.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace qelm::testing
