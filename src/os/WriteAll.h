#pragma once

#include "base/Result.h"

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <unistd.h>

namespace velmo::os {

// write(2) as a seam: writes at most `size` bytes and says how many, or the
// errno.
inline Result<std::size_t, int> write_some(int fd, const char* data, std::size_t size)
{
    const ssize_t written = ::write(fd, data, size);
    if (written < 0)
        return fail(errno);
    return static_cast<std::size_t>(written);
}

// Writes all of `bytes` through `write` (write_some, or a test's seam),
// continuing after short writes and EINTR. On failure part of the bytes may
// already be written.
template <class Write = decltype(write_some)>
Result<Done, int> write_all(int fd, std::string_view bytes, Write&& write = write_some)
{
    while (!bytes.empty()) {
        Result<std::size_t, int> written = write(fd, bytes.data(), bytes.size());
        if (!written) {
            if (written.error() == EINTR)
                continue;
            return fail(written.error());
        }
        // A regular file that takes nothing without saying why: retrying
        // would spin, and there is no errno to report, so call it an I/O error.
        if (*written == 0)
            return fail(EIO);
        bytes.remove_prefix(*written);
    }
    return Done {};
}

} // namespace velmo::os
