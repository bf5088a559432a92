// A value, or what went wrong: the one way the suite's functions report a failure. Shaped like
// std::expected (tl::expected until the compiler has <expected>); Result<> holds no value.
#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace pixavo {

// What went wrong: the text that is shown or logged and, where a caller tells one failure from
// another (a full disk, a stop, a name taken meanwhile), the system's error number.
struct Error {
    std::string message;
    int code = 0; // an errno value; 0 when the failure is not the system's
};

template <class T = void> using Result = tl::expected<T, Error>;

// A failed result, of any Result type: `return fail("why");`.
inline tl::unexpected<Error> fail(std::string message, int code = 0) {
    return tl::unexpected<Error>(Error{std::move(message), code});
}
inline tl::unexpected<Error> fail(Error error) {
    return tl::unexpected<Error>(std::move(error));
}

// A failure known by its error number alone, for a caller that words it.
inline tl::unexpected<Error> fail_with_code(int code) {
    return fail(std::string(), code);
}

} // namespace pixavo
