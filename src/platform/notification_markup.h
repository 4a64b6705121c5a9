#pragma once

#include <string>
#include <string_view>

namespace qelm::platform {

// The text with `&`, `<`, `>`, `"` and `'` written as entities: notification
// servers read a body as markup, and what the launcher shows there comes from
// other players.
std::string escape_notification_markup(std::string_view text);

}  // namespace qelm::platform
