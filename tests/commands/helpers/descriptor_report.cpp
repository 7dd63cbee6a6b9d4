// Appends to the file named by FAKE_LOG one line: the descriptors this
// process was started with, and where its standard output goes, as in
// "0 1 2 > /dev/null". It looks at the descriptors before it opens anything.
// Started with the argument "environment", the line is its environment
// instead, each entry ended by a NUL. An ELF program, so that it can also
// stand in for an installer that is started from a descriptor.

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string descriptors()
{
    rlimit limit {};
    int highest = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 16));
    std::string line;
    for (int fd = 0; fd < highest; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            line += (line.empty() ? "" : " ") + std::to_string(fd);
    }
    char out[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/fd/1", out, sizeof out - 1);
    return line + " > " + std::string(out, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string environment()
{
    std::string line;
    for (char** entry = environ; *entry; ++entry)
        line.append(*entry).push_back('\0');
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string line = (argc > 1 && std::string_view(argv[1]) == "environment" ? environment() : descriptors())
        + "\n";
    const char* log = std::getenv("FAKE_LOG");
    if (!log)
        return 2;
    const int file = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0 || ::write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 1;
    return 0;
}
