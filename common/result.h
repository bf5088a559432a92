// A value or the text of what went wrong.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace pixavo {

// Success is decided by value_ alone, so a failure with an empty message still tests false. Test
// the result before using value(), * or ->: on a failure they dereference an empty optional, which
// is undefined behaviour. error() is empty after success.
template <class T> class Result {
public:
    static Result success(T value) { return Result(std::move(value), {}); }
    static Result failure(std::string message) { return Result(std::nullopt, std::move(message)); }

    explicit operator bool() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

private:
    Result(std::optional<T> value, std::string error)
        : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

} // namespace pixavo
