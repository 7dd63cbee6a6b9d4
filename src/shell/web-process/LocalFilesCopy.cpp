/*
 * Sends the UI process one message and, when the reply arrives with a file descriptor, maps that
 * file read-only and hands the bytes to LocalFiles without copying them. The request returns at
 * once; mapping and registration happen later, in the reply's callback.
 */
#include "shell/web-process/LocalFilesCopy.h"

#include "base/OwnedFd.h"
#include "shell/engine/LocalFiles.h"
#include "shell/transport/TransportProtocol.h"

#include <gio/gunixfdlist.h>

#include <sys/mman.h>
#include <sys/stat.h>

namespace velmo::shell::web_process {

namespace {

// The bundle in the sealed memory file `file`, mapped for the life of the
// bytes; null when there is none.
GBytes* map_bundle(int file)
{
    struct stat status {};
    // mmap rejects a length of zero, so an empty file is turned away here along with one that
    // cannot be examined.
    if (fstat(file, &status) != 0 || status.st_size <= 0)
        return nullptr;
    const auto size = static_cast<gsize>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    struct Mapping {
        void* start;
        gsize size;
    };
    // munmap needs the length as well as the address, so both travel in a heap-allocated Mapping,
    // freed with the last reference to the bytes.
    return g_bytes_new_with_free_func(
        mapped, size,
        [](gpointer data) {
            auto* mapping = static_cast<Mapping*>(data);
            munmap(mapping->start, mapping->size);
            delete mapping;
        },
        new Mapping {mapped, size});
}

void on_reply(GObject* extension, GAsyncResult* result, gpointer)
{
    g_autoptr(WebKitUserMessage) reply
        = webkit_web_extension_send_message_to_context_finish(WEBKIT_WEB_EXTENSION(extension), result, nullptr);
    GUnixFDList* descriptors = reply ? webkit_user_message_get_fd_list(reply) : nullptr;
    if (!descriptors || g_unix_fd_list_get_length(descriptors) < 1)
        return; // the shell's media will not play; nothing else depends on it
    // The list returns a duplicate and keeps its own descriptor, so this one must be closed here;
    // the mapping stays valid after that.
    OwnedFd file(g_unix_fd_list_get(descriptors, 0, nullptr));
    g_autoptr(GBytes) bundle = file ? map_bundle(file.get()) : nullptr;
    if (bundle)
        LocalFiles::register_bundle(bundle);
}

} // namespace

void request_local_files(WebKitWebExtension* extension)
{
    webkit_web_extension_send_message_to_context(extension, webkit_user_message_new(protocol::kLocalFiles, nullptr),
                                                 nullptr, on_reply, nullptr);
}

} // namespace velmo::shell::web_process
