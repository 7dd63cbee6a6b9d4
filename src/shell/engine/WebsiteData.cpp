#include "shell/engine/WebsiteData.h"

#include "base/Environment.h"
#include "base/Result.h"

#include <glib.h>

#include <string>

namespace velmo::shell {

namespace {

constexpr const char* kDataDirectoryName = "velmo-desktop";
constexpr const char* kPageCacheName = "page-processes";
constexpr const char* kCacheHome = "XDG_CACHE_HOME";
// A name in /proc that no process has: no one can make it, so nothing is
// ever read from it, and the sandbox, finding no such path, lets in nothing
// for it.
constexpr const char* kNoCacheDirectory = "/proc/velmo-desktop/no-cache";

// The user's cache directory by the rule of the XDG directories: an
// absolute XDG_CACHE_HOME, or ~/.cache. Read from the user's own
// environment, since this process's names no directory at all while GLib
// reads it (give_page_processes_their_own_cache).
std::string users_cache_directory()
{
    if (auto given = users_environment().find(kCacheHome)) {
        std::string path(*given);
        if (g_path_is_absolute(path.c_str()))
            return path;
    }
    g_autofree char* fallback = g_build_filename(g_get_home_dir(), ".cache", nullptr);
    return fallback;
}

std::string shells_cache_directory()
{
    g_autofree char* directory = g_build_filename(users_cache_directory().c_str(), kDataDirectoryName, nullptr);
    return directory;
}

} // namespace

std::string give_page_processes_their_own_cache()
{
    g_autofree char* directory = g_build_filename(shells_cache_directory().c_str(), kPageCacheName, nullptr);
    g_mkdir_with_parents(directory, 0700);
    g_setenv(kCacheHome, kNoCacheDirectory, TRUE);
    if (g_strcmp0(g_get_user_cache_dir(), kNoCacheDirectory) != 0)
        broken_invariant("the user's cache directory was asked for before the page processes were given theirs");
    if (auto users = users_environment().find(kCacheHome))
        g_setenv(kCacheHome, std::string(*users).c_str(), TRUE);
    else
        g_unsetenv(kCacheHome);
    return directory;
}

WebKitWebContext* create_web_context()
{
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), kDataDirectoryName, nullptr);
    const std::string cache = shells_cache_directory();
    // The engine's own defaults keep the HSTS list with the data, an
    // explicit cache directory would move it there; keep it where it was.
    g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache.c_str(), "hsts-cache-directory", data, nullptr);
    return webkit_web_context_new_with_website_data_manager(manager);
}

} // namespace velmo::shell
