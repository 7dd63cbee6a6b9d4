#include "shell/PersistentCookies.h"

#include <glib/gstdio.h>

#include <cstdio>

namespace velmo::shell {

namespace {

// The data manager's own directory. A manager built with the defaults reports
// no base directory, only the directories under it, so the base is taken as
// the directory that holds its local storage.
std::string data_directory(WebKitWebsiteDataManager* manager)
{
    if (const char* base = webkit_website_data_manager_get_base_data_directory(manager); base && *base)
        return base;
    // Deprecated for callers that set directories; reading it is the only
    // way to learn where a default manager keeps its data.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const char* local_storage = webkit_website_data_manager_get_local_storage_directory(manager);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!local_storage || !g_path_is_absolute(local_storage))
        return {};
    char* parent = g_path_get_dirname(local_storage);
    std::string directory(parent);
    g_free(parent);
    return directory;
}

} // namespace

std::string keep_cookies_between_runs(WebKitWebContext* context)
{
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
    if (!manager || webkit_website_data_manager_is_ephemeral(manager))
        return {};
    auto directory = data_directory(manager);
    if (directory.empty())
        return {};
    // The engine creates its other directories when it first writes to them;
    // the store's directory must exist before the store can be opened.
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        std::fprintf(stderr, "cookies are kept for this run only: %s cannot be created\n", directory.c_str());
        return {};
    }
    char* path = g_build_filename(directory.c_str(), "cookies.sqlite", nullptr);
    std::string store(path);
    g_free(path);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), store.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return store;
}

} // namespace velmo::shell
