#include "commands/update/FileWriter.h"

#include <cerrno>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace velmo::commands {

namespace {

class SystemFileWriter final : public FileWriter {
public:
    Result<std::size_t, int> write(int fd, const char* data, std::size_t size) override
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
            return fail(errno);
        return static_cast<std::size_t>(written);
    }

    Result<Done, int> truncate(int fd, std::uint64_t size) override
    {
        if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return fail(EFBIG);
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
            return fail(errno);
        return Done {};
    }
};

} // namespace

FileWriter& system_file_writer()
{
    static SystemFileWriter writer;
    return writer;
}

Result<Done, int> write_all(FileWriter& writer, int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        Result<std::size_t, int> written = writer.write(fd, bytes.data(), bytes.size());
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

Result<Done, int> cut_to(FileWriter& writer, int fd, std::uint64_t size)
{
    for (;;) {
        Result<Done, int> cut = writer.truncate(fd, size);
        if (cut || cut.error() != EINTR)
            return cut;
    }
}

} // namespace velmo::commands
