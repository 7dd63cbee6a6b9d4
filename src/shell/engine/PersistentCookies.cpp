#include "shell/engine/PersistentCookies.h"

#include <glib/gstdio.h>

#include <cstdio>

namespace velmo::shell {

std::string keep_cookies_between_runs(WebKitWebContext* web_context)
{
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(web_context);
    if (!manager || webkit_website_data_manager_is_ephemeral(manager))
        return {};
    // The directory the manager keeps local storage and IndexedDB in, so
    // that all of a user's site data stays in one place.
    const char* base = webkit_website_data_manager_get_base_data_directory(manager);
    if (!base || !*base)
        return {};
    const std::string directory(base);
    // The engine creates its other directories when it first writes to them;
    // the store's directory must exist before the store can be opened.
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        std::fprintf(stderr, "cookies are kept for this run only: %s cannot be created\n", directory.c_str());
        return {};
    }
    g_autofree char* path = g_build_filename(directory.c_str(), "cookies.sqlite", nullptr);
    const std::string store(path);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), store.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return store;
}

} // namespace velmo::shell
