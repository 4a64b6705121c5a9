// Start at login on Windows: a value under the Run key that starts the
// launcher with `--hidden`, and the approval value beside it through which
// the system's start-up settings switch the entry off. The rules are plain
// functions over a registry view, so they are tested on any system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/system_autostart.h"

namespace qelm::platform {

enum class Hive { local_machine, current_user };

inline constexpr std::string_view run_key = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view approval_key =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";

// What a registry write or delete did; denied access is an outcome, every
// other failure an error text.
enum class RegistryWrite { done, denied };

class RegistryAccess {
public:
    virtual ~RegistryAccess() = default;
    // nullopt when the value (or its key) does not exist.
    virtual Result<std::optional<std::string>> read_string(Hive, std::string_view key,
                                                           std::string_view name) = 0;
    virtual Result<std::optional<Bytes>> read_binary(Hive, std::string_view key,
                                                     std::string_view name) = 0;
    // Creates the key when it is missing.
    virtual Result<RegistryWrite> write_string(Hive, std::string_view key, std::string_view name,
                                               std::string_view data) = 0;
    virtual Result<RegistryWrite> write_binary(Hive, std::string_view key, std::string_view name,
                                               const Bytes& data) = 0;
    // A value that does not exist is done.
    virtual Result<RegistryWrite> delete_value(Hive, std::string_view key, std::string_view name) = 0;
};

// The Run value's data: the executable's full path in double quotes, a
// space, `--hidden`.
std::string run_value_data(std::string_view executable);

// The approval value that marks an entry as switched on: 2, then 11 zeros.
Bytes approval_enabled_value();

// An approval value marks the entry as switched off when it has 8 bytes or
// more and any of its last 8 bytes is not zero. A missing value marks
// nothing.
bool approval_marks_off(const std::optional<Bytes>& approval);

// What the two hives hold of the entry.
struct AutostartView {
    bool run_in_local_machine = false;
    bool run_in_current_user = false;
    std::optional<Bytes> approval_local_machine;
    std::optional<Bytes> approval_current_user;
};

// Enabled when a Run value exists in either hive and neither hive's
// approval value switches it off.
bool autostart_enabled(const AutostartView& view);

// Writes the entry for the current user only: an entry under the machine's
// hive would start the launcher for every user, and a user without
// administrator rights could not switch it off again. Disable removes the
// value from both hives, the machine's where permitted.
class WindowsAutostart : public Autostart {
public:
    WindowsAutostart(RegistryAccess& registry, std::string executable, std::string name)
        : registry_(registry), executable_(std::move(executable)), name_(std::move(name)) {}
    Status enable() override;
    Status disable() override;
    Result<bool> is_enabled() override;

private:
    RegistryAccess& registry_;
    std::string executable_;
    std::string name_;
};

}  // namespace qelm::platform
