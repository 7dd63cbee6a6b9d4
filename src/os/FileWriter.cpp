#include "os/FileWriter.h"

#include "os/WriteAll.h"

#include <cerrno>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace velmo::os {

namespace {

class SystemFileWriter final : public FileWriter {
public:
    Result<std::size_t, int> write(int fd, const char* data, std::size_t size) override
    {
        return write_some(fd, data, size);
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
    return write_all(fd, bytes,
                     [&](int to, const char* data, std::size_t size) { return writer.write(to, data, size); });
}

Result<Done, int> cut_to(FileWriter& writer, int fd, std::uint64_t size)
{
    for (;;) {
        Result<Done, int> cut = writer.truncate(fd, size);
        if (cut || cut.error() != EINTR)
            return cut;
    }
}

} // namespace velmo::os
