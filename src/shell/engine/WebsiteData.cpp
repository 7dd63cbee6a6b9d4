#include "shell/engine/WebsiteData.h"

#include <glib.h>

namespace velmo::shell {

namespace {
constexpr const char* kDataDirectoryName = "velmo-desktop";
}

WebKitWebContext* create_web_context()
{
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), kDataDirectoryName, nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), kDataDirectoryName, nullptr);
    // The engine's own defaults keep the HSTS list with the data, an
    // explicit cache directory would move it there; keep it where it was.
    g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, "hsts-cache-directory", data, nullptr);
    return webkit_web_context_new_with_website_data_manager(manager);
}

} // namespace velmo::shell
