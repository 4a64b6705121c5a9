/*
 * Shows notifications through libnotify and opens targets through GIO. Both report failure through
 * a GError that the caller owns, and take_error turns it into text and frees it.
 */
#include <gio/gio.h>
#include <libnotify/notify.h>

#include <memory>
#include <mutex>

#include "platform/desktop_services.h"
#include "platform/notification_markup.h"

namespace qelm::platform {
namespace {

// Consumes `error`, which must not be used afterwards; the message is copied before the free. A
// null error gives the fallback.
std::string take_error(GError* error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    return text;
}

}  // namespace

Status show_notification(const std::string& app_name, const std::string& title,
                         const std::string& body) {
    static std::once_flag once;
    // Runs once per process, so the first caller's app_name is used and later ones are ignored.
    std::call_once(once, [&] { notify_init(app_name.c_str()); });
    std::string markup = escape_notification_markup(body);
    // Only the body goes in escaped; the title is passed as it is. The unique_ptr drops the
    // reference on the error return too.
    std::unique_ptr<NotifyNotification, decltype(&g_object_unref)> notification(
        notify_notification_new(title.c_str(), markup.c_str(), nullptr), g_object_unref);
    GError* error = nullptr;
    if (!notify_notification_show(notification.get(), &error))
        return fail_system(take_error(error, "the notification could not be shown"));
    return {};
}

Status open_with_default_handler(const std::string& target) {
    std::string uri = target;
    // Only a leading slash marks a folder path, and converting it escapes characters a URI cannot
    // hold, such as a space to %20. Other text goes on unchanged.
    if (!target.empty() && target.front() == '/') {
        GError* error = nullptr;
        gchar* converted = g_filename_to_uri(target.c_str(), nullptr, &error);
        if (!converted) return fail_system(take_error(error, "not a valid path"));
        uri = converted;
        g_free(converted);
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return fail_system(take_error(error, "no application can open this address"));
    return {};
}

}  // namespace qelm::platform
