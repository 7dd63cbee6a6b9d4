#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell {

// Which documents listen to which events. Only listeners that passed the
// access check are recorded here, and only recorded documents are sent an
// event, so a page that may not listen never receives one.
//
// A document's listeners end with it: when its web process says it is gone,
// when it may listen no more (MessageRouter), and with all of its window's
// when the window closes or its web process is lost (ShellApplication).
class EventListeners {
public:
    struct Listener {
        std::uint64_t id;
        std::string event;
        const void* window; // the ShellWindow whose web view shows the document
        std::uint64_t document_id;
    };

    std::uint64_t add(std::string event, const void* window, std::uint64_t document_id);
    // Only the document that added a listener may remove it.
    bool remove(std::uint64_t id, const void* window, std::uint64_t document_id);
    void forget_window(const void* window);
    void forget_document(const void* window, std::uint64_t document_id);

    // The documents of `window` that listen to `event`, each once.
    std::vector<std::uint64_t> documents(std::string_view event, const void* window) const;

    // Valid event names: non-empty, letters, digits and "-", "/", ":", "_", ".".
    static bool is_valid_name(std::string_view event);

private:
    std::uint64_t m_last_id = 0;
    std::vector<Listener> m_listeners;
};

} // namespace velmo::shell
