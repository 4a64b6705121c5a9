/*
 * Switches the launcher's start at login on and off through two registry values of the same name,
 * one under run_key and one under approval_key. Enabling writes both for the current user,
 * disabling deletes only the Run values, and the query gathers both hives into an AutostartView
 * that autostart_enabled judges. Registry errors are passed on to the caller.
 */
#include "platform/windows_autostart.h"

#include <algorithm>

namespace qelm::platform {
namespace {

constexpr std::string_view access_denied_text = "Access is denied.";

}  // namespace

std::string run_value_data(std::string_view executable) {
    return "\"" + std::string(executable) + "\" --hidden";
}

Bytes approval_enabled_value() {
    // In these 12 bytes the last 8 are indexes 4 to 11, all zero, so approval_marks_off answers
    // false; the 2 at index 0 lies outside what it looks at.
    Bytes value(12, 0);
    value[0] = 2;
    return value;
}

bool approval_marks_off(const std::optional<Bytes>& approval) {
    if (!approval || approval->size() < 8) return false;
    return std::any_of(approval->end() - 8, approval->end(), [](std::uint8_t b) { return b != 0; });
}

bool autostart_enabled(const AutostartView& view) {
    if (!view.run_in_local_machine && !view.run_in_current_user) return false;
    return !approval_marks_off(view.approval_local_machine) &&
           !approval_marks_off(view.approval_current_user);
}

Status WindowsAutostart::enable() {
    // Nothing would start at login but an empty quoted path.
    if (executable_.empty()) return fail("the launcher's own file is unknown");
    auto run = registry_.write_string(Hive::current_user, run_key, name_, run_value_data(executable_));
    if (!run) return pass_on(run);
    if (*run == RegistryWrite::denied) return fail(std::string(access_denied_text));
    // Disable leaves approval values in place, so one that marks the entry off is overwritten
    // here; otherwise the new Run value would still count as switched off.
    auto approval =
        registry_.write_binary(Hive::current_user, approval_key, name_, approval_enabled_value());
    if (!approval) return pass_on(approval);
    if (*approval == RegistryWrite::denied) return fail(std::string(access_denied_text));
    return {};
}

Status WindowsAutostart::disable() {
    // An entry that an earlier version wrote for the whole machine goes too,
    // where this user may remove it.
    auto machine = registry_.delete_value(Hive::local_machine, run_key, name_);
    // Only an error stops here. A denied delete falls through, so that the user's own entry is
    // still removed.
    if (!machine) return pass_on(machine);
    auto user = registry_.delete_value(Hive::current_user, run_key, name_);
    if (!user) return pass_on(user);
    if (*user == RegistryWrite::denied) return fail(std::string(access_denied_text));
    return {};
}

Result<bool> WindowsAutostart::is_enabled() {
    AutostartView view;
    for (Hive hive : {Hive::local_machine, Hive::current_user}) {
        auto run = registry_.read_string(hive, run_key, name_);
        // A missing value is a successful read that holds nullopt, so this returns only for real
        // failures.
        if (!run) return pass_on(run);
        auto approval = registry_.read_binary(hive, approval_key, name_);
        if (!approval) return pass_on(approval);
        if (hive == Hive::local_machine) {
            view.run_in_local_machine = run->has_value();
            view.approval_local_machine = std::move(*approval);
        } else {
            view.run_in_current_user = run->has_value();
            view.approval_current_user = std::move(*approval);
        }
    }
    return autostart_enabled(view);
}

}  // namespace qelm::platform
