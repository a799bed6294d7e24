#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qb {

/// The failure side of a Result: a text meant for the user, shown unchanged by the page.
struct Failure {
    std::string message;

    bool operator==(const Failure &) const = default;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

/// A value or a failure text. Result<> carries no value.
template <class T = std::monostate>
class [[nodiscard]] Result {
public:
    Result() requires std::is_same_v<T, std::monostate> : m_value(T{}) {}
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_value(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<T>(m_value); }
    T &value() & { return std::get<T>(m_value); }
    T &&value() && { return std::get<T>(std::move(m_value)); }

    const std::string &error() const { return std::get<Failure>(m_value).message; }

    /// Equal values, or failures with equal texts.
    bool operator==(const Result &) const = default;

private:
    std::variant<T, Failure> m_value;
};

} // namespace qb
