// Which system's rules a pure function applies. Rules that differ only by
// system take the family as data, so each is tested on every system.
#pragma once

namespace qelm::platform {

enum class OsFamily { windows, posix };

#ifdef _WIN32
inline constexpr OsFamily this_os = OsFamily::windows;
#else
inline constexpr OsFamily this_os = OsFamily::posix;
#endif

}  // namespace qelm::platform
