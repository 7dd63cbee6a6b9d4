#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {

// A copy of a process environment: its "NAME=value" entries in their order,
// and the null-terminated array of them that posix_spawn and exec take.
// Move-only, since the array points into the entries.
class Environment {
public:
    explicit Environment(std::vector<std::string> entries);
    Environment(Environment&&) noexcept = default;
    Environment& operator=(Environment&&) noexcept = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // This process's environment as it is now.
    static Environment of_this_process();

    // The same without any entry for one of `names`.
    Environment without(std::initializer_list<std::string_view> names) const;

    // The value of `name` as getenv finds it: that of its first entry.
    std::optional<std::string_view> find(std::string_view name) const;

    // Each variable once, with the value find() gives it, in the order of
    // their first entries; an entry without "=" names no variable.
    std::vector<std::pair<std::string_view, std::string_view>> variables() const;

    char* const* for_exec() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

// The environment the user started the program with. The program changes
// its own for the web engine's processes, which inherit it (what their
// sandbox lets in, where their media plugin and their caches are); the
// programs it starts for the user (speech, installers, the applications a
// notice opens) get this one instead, as if the engine were not there.
//
// Kept by keep_users_environment(), which main calls first, before any
// thread runs and before anything changes the environment.
void keep_users_environment();

// The kept environment. Asked for before it was kept, it would be the
// engine's: that is a fault of the program, and ends it.
const Environment& users_environment();

} // namespace velmo
