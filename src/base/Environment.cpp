#include "base/Environment.h"

#include "base/Result.h"

#include <algorithm>
#include <memory>

extern char** environ;

namespace velmo {

namespace {

std::string_view name_of(std::string_view entry)
{
    const std::size_t equals = entry.find('=');
    return equals == std::string_view::npos ? std::string_view() : entry.substr(0, equals);
}

// The startup-notification id the desktop handed this program for its own
// first window: the toolkit takes it out of the environment as it starts,
// so that no program started later completes the program's startup with it.
constexpr std::string_view kStartupId = "DESKTOP_STARTUP_ID";

std::unique_ptr<const Environment>& kept()
{
    static std::unique_ptr<const Environment> environment;
    return environment;
}

} // namespace

Environment::Environment(std::vector<std::string> entries) : m_entries(std::move(entries))
{
    m_pointers.reserve(m_entries.size() + 1);
    for (std::string& entry : m_entries)
        m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
}

Environment Environment::of_this_process()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return Environment(std::move(entries));
}

Environment Environment::without(std::initializer_list<std::string_view> names) const
{
    std::vector<std::string> kept_entries;
    for (const std::string& entry : m_entries) {
        if (std::ranges::find(names, name_of(entry)) == names.end())
            kept_entries.push_back(entry);
    }
    return Environment(std::move(kept_entries));
}

std::optional<std::string_view> Environment::find(std::string_view name) const
{
    for (const std::string& entry : m_entries) {
        if (!name.empty() && name_of(entry) == name)
            return std::string_view(entry).substr(name.size() + 1);
    }
    return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> Environment::variables() const
{
    std::vector<std::pair<std::string_view, std::string_view>> found;
    for (const std::string& entry : m_entries) {
        const std::string_view name = name_of(entry);
        if (name.empty() || std::ranges::any_of(found, [&](const auto& variable) { return variable.first == name; }))
            continue;
        found.emplace_back(name, std::string_view(entry).substr(name.size() + 1));
    }
    return found;
}

void keep_users_environment()
{
    if (kept())
        broken_invariant("the user's environment is kept once, at the start");
    kept() = std::make_unique<const Environment>(Environment::of_this_process().without({kStartupId}));
}

const Environment& users_environment()
{
    if (!kept())
        broken_invariant("the user's environment was asked for before it was kept");
    return *kept();
}

} // namespace velmo
