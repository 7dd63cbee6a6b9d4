#include "shell/engine/ShaderCache.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace velmo::shell {

namespace {

// What the driver reads; a user who set either decided already.
constexpr const char* kCacheOff = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* kCacheDirectory = "MESA_SHADER_CACHE_DIR";

// The index (1.25 MiB, mapped whole) and a margin for the shaders
// themselves: with less, the disk is full as far as the driver goes.
constexpr std::uint64_t kRoomTheCacheNeeds = 8 * 1024 * 1024;

// Where the driver puts its caches: the directory it is given, for every
// process; otherwise the page processes' under their cache directory, and
// this process's under the user's own.
std::vector<std::string> cache_directories(const std::string& page_processes_cache)
{
    if (const char* given = g_getenv(kCacheDirectory); given && *given)
        return {given};
    const char* home = g_getenv("XDG_CACHE_HOME");
    g_autofree char* own = home && g_path_is_absolute(home)
        ? g_strdup(home)
        : g_build_filename(g_get_home_dir(), ".cache", nullptr);
    return {page_processes_cache, own};
}

// Room for the user on the disk that holds `path`, or on the disk of its
// nearest existing parent when it does not exist yet. A file system without
// blocks (/proc, say) holds no cache and is never full.
bool has_room(const std::string& path)
{
    std::string at = path;
    struct statvfs disk {};
    while (::statvfs(at.c_str(), &disk) != 0) {
        g_autofree char* parent = g_path_get_dirname(at.c_str());
        if (at == parent)
            return true;
        at = parent;
    }
    return disk.f_blocks == 0 || static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= kRoomTheCacheNeeds;
}

} // namespace

void keep_shader_cache_off_a_full_disk(const std::string& page_processes_cache)
{
    if (g_getenv(kCacheOff))
        return;
    for (const std::string& directory : cache_directories(page_processes_cache)) {
        if (has_room(directory))
            continue;
        g_setenv(kCacheOff, "true", TRUE);
        std::fprintf(stderr, "no room left on the disk of %s: the graphics shader cache is off for this run\n",
                     directory.c_str());
        return;
    }
}

} // namespace velmo::shell
