#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace velmo {

// Which file a name referred to when it was looked at: enough to notice that
// the name now points somewhere else.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const struct stat& status) { return {status.st_dev, status.st_ino}; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace velmo
