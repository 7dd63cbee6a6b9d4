#pragma once

// A value or an error, for failures that outside input can cause.
//
// std::expected would do, but the fuzz targets are built with clang 14, whose
// concepts support is too old for libstdc++'s <expected>; this small type
// compiles everywhere the project builds.

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmo {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> fail(E&& error)
{
    return {std::forward<E>(error)};
}

[[noreturn]] inline void broken_invariant(const char* what)
{
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Result(Unexpected<G> error) : m_state(std::in_place_index<1>, E(std::move(error.error)))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        if (!ok())
            broken_invariant("Result::value() on an error");
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        if (!ok())
            broken_invariant("Result::value() on an error");
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        if (!ok())
            broken_invariant("Result::value() on an error");
        return std::get<0>(std::move(m_state));
    }
    const E& error() const
    {
        if (ok())
            broken_invariant("Result::error() on a value");
        return std::get<1>(m_state);
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, E> m_state;
};

// Success without a value.
struct Done {};

} // namespace velmo
