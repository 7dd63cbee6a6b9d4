/*
 * Keeps the list of event listeners, each tied to a window and a document, and tells which
 * documents of a window want an event. The window pointer is only compared, never followed.
 */
#include "shell/services/EventListeners.h"

#include <algorithm>

namespace velmo::shell {

std::uint64_t EventListeners::add(std::string event, const void* window, std::uint64_t document_id)
{
    // The counter only grows, so a removed listener's id is not given out again: after 7 comes 8,
    // even if 7 is gone.
    m_listeners.push_back({++m_last_id, std::move(event), window, document_id});
    return m_last_id;
}

bool EventListeners::remove(std::uint64_t id, const void* window, std::uint64_t document_id)
{
    return std::erase_if(m_listeners,
                         [&](const Listener& listener) {
                             // All three must match, so a document cannot remove another's
                             // listener by its id.
                             return listener.id == id && listener.window == window
                                 && listener.document_id == document_id;
                         })
        > 0;
}

void EventListeners::forget_window(const void* window)
{
    // Needed before the window's address can be reused, or a new window there would inherit these
    // listeners.
    std::erase_if(m_listeners, [&](const Listener& listener) { return listener.window == window; });
}

void EventListeners::forget_document(const void* window, std::uint64_t document_id)
{
    std::erase_if(m_listeners, [&](const Listener& listener) {
        return listener.window == window && listener.document_id == document_id;
    });
}

std::vector<std::uint64_t> EventListeners::documents(std::string_view event, const void* window) const
{
    // Each document once, in order of first registration: listeners of documents 4, 4, 5 give 4,
    // 5.
    std::vector<std::uint64_t> found;
    for (const auto& listener : m_listeners) {
        if (listener.window == window && listener.event == event
            && std::find(found.begin(), found.end(), listener.document_id) == found.end())
            found.push_back(listener.document_id);
    }
    return found;
}

bool EventListeners::is_valid_name(std::string_view event)
{
    // all_of holds for an empty name, hence the separate test.
    return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/'
            || c == ':' || c == '_' || c == '.';
    });
}

} // namespace velmo::shell
