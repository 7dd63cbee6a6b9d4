#include "shell/engine/LocalMedia.h"

#include "base/OwnedFd.h"
#include "base/Result.h"
#include "os/WriteAll.h"
#include "shell/engine/ExtensionDirectory.h"
#include "shell/engine/LocalFiles.h"
#include "shell/transport/TransportProtocol.h"

#include <gio/gunixfdlist.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>

namespace velmo::shell {

namespace {

// `value` added to the list in the variable `name`, after what is there.
void add_to_list(const char* name, const std::string& value, char separator, bool first)
{
    const char* current = g_getenv(name);
    if (current && *current)
        g_setenv(name, (first ? value + separator + current : current + (separator + value)).c_str(), TRUE);
    else
        g_setenv(name, value.c_str(), TRUE);
}

// A sealed memory file with the bundle: made once, shared by every page
// process, which can neither change nor grow it.
int bundle_file()
{
    static OwnedFd file = [] {
        g_autoptr(GBytes) bundle = g_resources_lookup_data(LocalFiles::kBundle, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bundle)
            broken_invariant("the program holds no bundle of its frontend files");
        OwnedFd made(memfd_create("velmo-local-files", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bundle, &size));
        if (!made || !os::write_all(made.get(), {data, size})
            || fcntl(made.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
            made.reset();
        return made;
    }();
    return file.get();
}

gboolean on_message(WebKitWebContext*, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), protocol::kLocalFiles) != 0)
        return FALSE;
    // Without the file (no memory for it, say) the page processes play none
    // of the shell's media; its pages still work.
    g_autoptr(GUnixFDList) descriptors = g_unix_fd_list_new();
    if (int file = bundle_file(); file >= 0)
        g_unix_fd_list_append(descriptors, file, nullptr);
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new_with_fd_list(protocol::kLocalFiles, nullptr, descriptors));
    return TRUE;
}

} // namespace

void LocalMedia::prepare_environment()
{
    add_to_list("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", protocol::kLocalScheme, ',', false);
    // The variable that GStreamer reads before the older one, which it then
    // ignores: what that one named stays named.
    const char* older = g_getenv("GST_PLUGIN_PATH");
    if (!g_getenv("GST_PLUGIN_PATH_1_0") && older && *older)
        g_setenv("GST_PLUGIN_PATH_1_0", older, TRUE);
    add_to_list("GST_PLUGIN_PATH_1_0", media_plugin_directory(), ':', true);
}

void LocalMedia::install(WebKitWebContext* web_context)
{
    g_signal_connect(web_context, "user-message-received", G_CALLBACK(on_message), nullptr);
}

} // namespace velmo::shell
