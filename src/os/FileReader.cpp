#include "os/FileReader.h"

#include <cerrno>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace velmo::os {

namespace {

class SystemFileReader final : public FileReader {
public:
    Result<std::size_t, int> read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) override
    {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return fail(EOVERFLOW);
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0)
            return fail(errno);
        return static_cast<std::size_t>(got);
    }
};

} // namespace

FileReader& system_file_reader()
{
    static SystemFileReader reader;
    return reader;
}

Result<std::size_t, int> read_fully_at(FileReader& reader, int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t filled = 0;
    while (filled < size) {
        Result<std::size_t, int> got = reader.read_at(fd, buffer + filled, size - filled, offset + filled);
        if (!got) {
            if (got.error() == EINTR)
                continue;
            return fail(got.error());
        }
        if (*got == 0)
            break;
        if (*got > size - filled)
            broken_invariant("a read returned more bytes than were asked for");
        filled += *got;
    }
    return filled;
}

} // namespace velmo::os
