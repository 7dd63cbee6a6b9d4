#pragma once

#include <glib.h>

#include <utility>

namespace velmo {

// An event source of the default main context, removed when its owner goes
// away or is given another. A source whose callback ends it (by returning
// G_SOURCE_REMOVE) is gone already: the callback calls release() first, so
// that no other source that came to carry the same id is removed for it.
class SourceId {
public:
    SourceId() = default;
    explicit SourceId(guint id) : m_id(id) {}
    SourceId(SourceId&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}
    SourceId& operator=(SourceId&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_id, 0));
        return *this;
    }
    SourceId(const SourceId&) = delete;
    SourceId& operator=(const SourceId&) = delete;
    ~SourceId() { reset(); }

    void reset(guint id = 0)
    {
        if (m_id)
            g_source_remove(m_id);
        m_id = id;
    }
    void release() { m_id = 0; }
    explicit operator bool() const { return m_id != 0; }

private:
    guint m_id = 0;
};

} // namespace velmo
