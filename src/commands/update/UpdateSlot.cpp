#include "commands/update/UpdateSlot.h"

#include <exception>

namespace velmo::commands {

UpdateSlot::Access::Access(UpdateSlot& slot, std::unique_lock<std::mutex> lock)
    : m_slot(&slot), m_lock(std::move(lock)), m_exceptions_at_entry(std::uncaught_exceptions())
{
}

UpdateSlot::Access::~Access()
{
    // More exceptions in flight than when the lock was taken: this holder is
    // being unwound, not leaving normally.
    if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_at_entry)
        m_slot->m_poisoned = true;
}

Result<UpdateSlot::Access> UpdateSlot::lock()
{
    std::unique_lock lock(m_mutex);
    if (m_poisoned)
        return fail(std::string("state poisoned"));
    return Access(*this, std::move(lock));
}

} // namespace velmo::commands
