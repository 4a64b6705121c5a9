/*
 * Converts between paths and UTF-8 text, with the native string type choosing the wide or the byte
 * branch of each template. Two ways lead back to text: display replaces what is not valid Unicode
 * and always yields a string, while exact refuses it. Text from display may therefore name a
 * different file and must not be turned back into a path.
 */
#include "platform/path_text.h"

#include <type_traits>

#include "platform/utf16.h"

namespace qelm::platform {
namespace {

// Windows paths hold UTF-16 in wchar_t, POSIX paths hold bytes. Templates
// over the native string, so that only the build's own branch is compiled.
using Native = std::filesystem::path::string_type;

template <class String>
constexpr bool is_wide = std::is_same_v<typename String::value_type, wchar_t>;

template <class String>
std::filesystem::path make_path(std::string_view text) {
    if constexpr (is_wide<String>) {
        auto wide = utf8_to_utf16(text);
        // wchar_t and char16_t are distinct types even at equal width, so the units are copied one
        // by one.
        return std::filesystem::path(String(wide.begin(), wide.end()));
    } else {
        return std::filesystem::path(String(text));
    }
}

template <class String>
std::string display(const String& native) {
    if constexpr (is_wide<String>) {
        return utf16_to_utf8(std::u16string(native.begin(), native.end()));
    } else {
        return lossy_utf8(native);
    }
}

template <class String>
std::optional<std::string> exact(const String& native) {
    if constexpr (is_wide<String>) {
        std::u16string wide(native.begin(), native.end());
        // Checked before converting, because the conversion would replace a lone surrogate such as
        // 0xD800 and hide the loss.
        if (!is_valid_utf16(wide)) return std::nullopt;
        return utf16_to_utf8(wide);
    } else {
        // POSIX names may hold any byte but a slash and NUL, so a name with the byte 0xFF ends
        // here.
        if (!is_valid_utf8(native)) return std::nullopt;
        return native;
    }
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) { return make_path<Native>(text); }

std::string path_display_text(const std::filesystem::path& path) { return display(path.native()); }

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
    return exact(path.native());
}

}  // namespace qelm::platform
