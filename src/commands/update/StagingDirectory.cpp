#include "commands/update/StagingDirectory.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmo::commands {

namespace {

// Missing parents are made without write bits for group and others, whatever
// the umask: made group-writable by a umask of 002 they would be refused by
// the next begin, and so would every update after it.
constexpr mode_t kParentMode = 0755;
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0666;
constexpr std::string_view kStagingDirectoryName = "velmo-update";
// As many as the kernel follows while resolving one path.
constexpr int kMaxLinks = 40;

bool owned_by_root_or_us(const struct stat& status)
{
    return status.st_uid == 0 || status.st_uid == ::geteuid();
}

// Nobody but root and us may rename, remove or add entries in it. A sticky
// directory lets others add entries but not rename or remove ours; its owner
// may do anything in it, so the owner must be root or us as well.
bool only_we_can_change(const struct stat& status)
{
    return owned_by_root_or_us(status)
        && ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
}

// The names along `path`, without empty ones and ".".
std::deque<std::string> components(std::string_view path)
{
    std::deque<std::string> names;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find('/'), path.size());
        const std::string_view name = path.substr(0, end);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return names;
}

Result<std::string, int> absolute_path(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    // A relative TMPDIR hangs below the working directory, whose ancestors
    // then count like any others.
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd)
        return fail(errno);
    return join_path(cwd.get(), path);
}

Result<std::string, int> link_target(const OwnedFd& link)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
    if (length < 0)
        return fail(errno);
    if (static_cast<std::size_t>(length) == target.size())
        return fail(ENAMETOOLONG);
    if (length == 0)
        return fail(ENOENT);
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The entry `name` of `directory` itself, a link not followed.
Result<OwnedFd, int> open_entry(const OwnedFd& directory, const std::string& name, MissingDirectories missing)
{
    constexpr int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    OwnedFd entry(::openat(directory.get(), name.c_str(), flags));
    if (!entry && errno == ENOENT && missing == MissingDirectories::Create) {
        if (::mkdirat(directory.get(), name.c_str(), kParentMode) != 0 && errno != EEXIST)
            return fail(errno);
        entry = OwnedFd(::openat(directory.get(), name.c_str(), flags));
    }
    if (!entry)
        return fail(errno);
    return entry;
}

struct Located {
    OwnedFd parent; // the directory that holds `name`, judged safe
    std::string name;
};

// Finds the directory that holds the last name of `path`, one name at a time
// from "/", each opened relative to the directory before it, which was judged
// already, and judged itself before the walk goes on through it. So what is
// judged is what the next step opens, with no gap in which a name could be
// swapped; and since nobody else can change a judged directory, the path
// keeps naming the same things for a program that is later handed it.
// (Resolving the whole path first, realpath-style, and judging the result
// would leave exactly that gap.)
Result<Located, int> locate(const std::string& path, MissingDirectories missing)
{
    Result<std::string, int> absolute = absolute_path(path);
    if (!absolute)
        return fail(absolute.error());
    std::deque<std::string> pending = components(*absolute);
    if (pending.empty() || pending.back() == "..")
        return fail(EINVAL);
    std::string name = std::move(pending.back());
    pending.pop_back();

    // The directories from "/" to where the walk stands; ".." steps back
    // along it, to a directory judged already.
    std::vector<OwnedFd> chain;
    chain.emplace_back(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!chain.back())
        return fail(errno);
    struct stat status {};
    if (::fstat(chain.back().get(), &status) != 0)
        return fail(errno);
    if (!only_we_can_change(status))
        return fail(EACCES);

    int links = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.front());
        pending.pop_front();
        if (component == "..") {
            if (chain.size() > 1)
                chain.pop_back();
            continue;
        }
        Result<OwnedFd, int> entry = open_entry(chain.back(), component, missing);
        if (!entry)
            return fail(entry.error());
        if (::fstat(entry->get(), &status) != 0)
            return fail(errno);
        if (S_ISLNK(status.st_mode)) {
            // Its target never changes, and only its owner may replace it
            // in a sticky directory: followed only when that is root or us.
            if (++links > kMaxLinks)
                return fail(ELOOP);
            if (!owned_by_root_or_us(status))
                return fail(EACCES);
            Result<std::string, int> target = link_target(*entry);
            if (!target)
                return fail(target.error());
            std::deque<std::string> inner = components(*target);
            pending.insert(pending.begin(), inner.begin(), inner.end());
            if (target->front() == '/')
                chain.erase(chain.begin() + 1, chain.end());
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return fail(ENOTDIR);
        if (!only_we_can_change(status))
            return fail(EACCES);
        chain.push_back(std::move(*entry));
    }
    return Located {std::move(chain.back()), std::move(name)};
}

bool is_our_directory(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

// Whether the last name of `path` exists, reached the safe way, and belongs
// to another user (root included, when we are not root).
bool held_by_someone_else(const std::string& path)
{
    Result<Located, int> located = locate(path, MissingDirectories::Fail);
    struct stat status {};
    return located && ::fstatat(located->parent.get(), located->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && status.st_uid != ::geteuid();
}

// "$XDG_RUNTIME_DIR/velmo-update": the session's own directory, which only
// the user may enter, so nobody can take a name in it first. A relative
// XDG_RUNTIME_DIR is not one.
std::optional<std::string> runtime_staging_directory_path()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::nullopt;
    return join_path(runtime, kStagingDirectoryName);
}

} // namespace

std::string staging_directory_path()
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string_view base = (tmpdir && *tmpdir) ? std::string_view(tmpdir) : std::string_view("/tmp");
    return join_path(base, kStagingDirectoryName);
}

std::string join_path(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

Result<OwnedFd, int> open_staging_directory(const std::string& path, MissingDirectories missing)
{
    Result<Located, int> located = locate(path, missing);
    if (!located)
        return fail(located.error());
    const int parent = located->parent.get();
    const char* name = located->name.c_str();
    bool existed = false;
    if (missing == MissingDirectories::Create && ::mkdirat(parent, name, kDirectoryMode) != 0) {
        if (errno != EEXIST)
            return fail(errno);
        existed = true;
    }
    OwnedFd directory(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Something other than a directory under the name (a file, a link) was
    // in the way of making it, which is what failed first.
    if (!directory && existed && (errno == ENOTDIR || errno == ELOOP))
        return fail(EEXIST);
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

Result<StagingDirectory, int> open_download_directory()
{
    std::string path = staging_directory_path();
    Result<OwnedFd, int> directory = open_staging_directory(path);
    if (!directory && held_by_someone_else(path)) {
        if (std::optional<std::string> own = runtime_staging_directory_path()) {
            path = std::move(*own);
            directory = open_staging_directory(path);
        }
    }
    if (!directory)
        return fail(directory.error());
    return StagingDirectory {std::move(path), std::move(*directory)};
}

Result<FileIdentity, int> create_empty_file(const OwnedFd& directory, const std::string& name)
{
    if (::unlinkat(directory.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        return fail(errno);
    OwnedFd file(
        ::openat(directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!file)
        return fail(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fail(errno);
    return FileIdentity::of(status);
}

Result<OwnedFd, int> open_staged_installer(const std::string& path)
{
    const std::size_t separator = path.find_last_of('/');
    if (separator == std::string::npos || separator + 1 == path.size())
        return fail(EINVAL);
    Result<OwnedFd, int> directory = open_staging_directory(separator == 0 ? "/" : path.substr(0, separator),
                                                            MissingDirectories::Fail);
    if (!directory)
        return fail(directory.error());
    // For reading only: a descriptor open for writing would make the start
    // fail with "Text file busy".
    OwnedFd file(::openat(directory->get(), path.c_str() + separator + 1, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return fail(errno);
    return file;
}

} // namespace velmo::commands
