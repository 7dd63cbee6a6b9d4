#include "commands/DownloadDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::commands {

namespace {

constexpr mode_t kParentMode = 0777;
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0666;

std::string parent_of(const std::string& path)
{
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return {};
    std::size_t separator = path.find_last_of('/', end);
    if (separator == std::string::npos)
        return {};
    std::size_t parent_end = path.find_last_not_of('/', separator);
    return parent_end == std::string::npos ? std::string("/") : path.substr(0, parent_end + 1);
}

// mkdir -p, with `mode` for `path` itself. An existing entry is left for the
// caller to judge.
Result<Done, int> make_directories(const std::string& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return Done {};
    const int error = errno;
    const std::string parent = parent_of(path);
    if (error != ENOENT || parent.empty() || parent == path)
        return fail(error);
    if (auto made = make_directories(parent, kParentMode); !made)
        return made;
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return Done {};
    return fail(errno);
}

bool is_our_directory(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

} // namespace

std::string download_directory_path()
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string_view base = (tmpdir && *tmpdir) ? std::string_view(tmpdir) : std::string_view("/tmp");
    return join_path(base, "velmo-update");
}

std::string join_path(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

Result<OwnedFd, int> open_download_directory(const std::string& path)
{
    if (auto made = make_directories(path, kDirectoryMode); !made)
        return fail(made.error());
    OwnedFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory)
        return fail(errno);
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0)
        return fail(errno);
    if (!is_our_directory(status))
        return fail(EACCES);
    // Ours but open to others, e.g. made by an earlier version with the
    // umask's 0755: close it rather than refuse every update from now on.
    // Whatever others may have planted in it meanwhile is never followed,
    // since files are created afresh under their names.
    if ((status.st_mode & 077) != 0 && ::fchmod(directory.get(), kDirectoryMode) != 0)
        return fail(errno);
    return directory;
}

Result<FileIdentity, int> create_empty_file(const OwnedFd& directory, const std::string& name)
{
    if (::unlinkat(directory.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        return fail(errno);
    OwnedFd file(::openat(directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kFileMode));
    if (!file)
        return fail(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fail(errno);
    return FileIdentity {status.st_dev, status.st_ino};
}

} // namespace velmo::commands
