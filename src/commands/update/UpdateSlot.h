#pragma once

#include "base/FileIdentity.h"
#include "base/Result.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace velmo::commands {

// The installer download in progress, shared by the three update commands.
// Default-constructed: no download in progress.
class UpdateSlot {
public:
    struct Record {
        std::optional<std::string> path; // file-system bytes; absent: no download
        std::uint64_t total = 0;         // announced size, 0 when none was
        std::uint64_t received = 0;      // bytes appended since the last begin
        FileIdentity file;               // what `path` named when begin created it
        // A checked installer was started from `path`. It, or a script or
        // package opener it runs, may still read the file by its name, so
        // nothing writes to the staging directory again: neither a chunk nor
        // a begin that could empty and refill the file.
        bool sealed = false;
    };

    // Holds the slot's mutex for as long as it lives. If it is destroyed by an
    // exception unwinding past it, the record may be half-updated, and the
    // slot refuses every later access.
    class Access {
    public:
        Access(Access&&) noexcept = default;
        Access& operator=(Access&&) = delete;
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        ~Access();

        Record& record() { return m_slot->m_record; }

    private:
        friend class UpdateSlot;
        Access(UpdateSlot& slot, std::unique_lock<std::mutex> lock);

        UpdateSlot* m_slot;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions_at_entry;
    };

    // Fails with "state poisoned" once a holder failed while holding the lock.
    Result<Access> lock();

private:
    std::mutex m_mutex;
    bool m_poisoned = false; // guarded by m_mutex
    Record m_record;         // guarded by m_mutex
};

} // namespace velmo::commands
