// Errors as values: every fallible operation on the native side returns a
// Result holding either its value or an Error: the human-readable text that
// the page receives unchanged, with the kind of failure it reports.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qelm {

enum class ErrorKind {
    own,       // the program's own text ("no executable configured")
    system,    // a text of the operating system, the shell or the engine, passed on as it is
    code,      // a code that the page looks up ("invalid_map", "map_too_large")
    argument,  // the argument layer's rejection of an invocation
};

struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::own;
};

inline Error fail(std::string text, ErrorKind kind = ErrorKind::own) { return Error{std::move(text), kind}; }
inline Error fail_system(std::string text) { return fail(std::move(text), ErrorKind::system); }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return failure().text; }
    const Error& failure() const& { return std::get<1>(state_); }
    Error&& failure() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

// The success-or-error outcome of an operation without a value.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // Empty for a success.
    const std::string& error() const {
        static const std::string none;
        return error_ ? error_->text : none;
    }
    const Error& failure() const& { return *error_; }
    Error&& failure() && { return std::move(*error_); }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

// Passes a failed result's error on, text and kind unchanged:
//   if (!read) return pass_on(std::move(read));
template <class T>
Error pass_on(Result<T>&& failed) {
    return std::move(failed).failure();
}
template <class T>
Error pass_on(const Result<T>& failed) {
    return failed.failure();
}

}  // namespace qelm
