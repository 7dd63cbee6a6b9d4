/*
 * Asks the desktop to open a file or show it in its folder, through chains of asynchronous GIO
 * calls. A heap-allocated Request carries what a chain needs: each step releases it into the
 * call's user data and the callback takes it back into a unique_ptr, so it has one owner at a time
 * and is freed where the chain ends. Opening goes straight to launch(). Showing goes from the
 * session bus to the file manager's ShowItems, and falls back to launch() on the folder when
 * either fails. Cancellation ends a chain silently.
 */
#include "shell/window/DesktopFiles.h"

#include "base/Environment.h"
#include "base/GObjectRef.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace velmo::shell {

namespace {

constexpr char kFileManager[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";

// One request on its way, with what its callbacks need.
struct Request {
    GObjectRef<GdkDisplay> display;
    std::string path;
    GObjectRef<GCancellable> cancellable;
    DesktopFailure failed;
    guint32 time; // of the user's click, so that the window that opens may take the focus

    // Needs a set error, since its message is read. An empty callback is allowed.
    void fail(GError* error)
    {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && failed)
            failed(error->message);
    }
};

// "_TIME<time>" is what the startup-notification protocol reads the time
// from; a file manager shows its window with it.
std::string startup_id(guint32 time)
{
    // GDK_CURRENT_TIME is 0, for no known time, and gives an empty id; a time of 48213 gives
    // "_TIME48213".
    return time == GDK_CURRENT_TIME ? std::string() : "_TIME" + std::to_string(time);
}

void on_launched(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error))
        request->fail(error);
}

// The application the user opens gets the environment the user started the
// shell with, not the one the engine's processes inherit from it.
void give_users_environment(GAppLaunchContext* context)
{
    const Environment& users = users_environment();
    g_auto(GStrv) ours = g_app_launch_context_get_environment(context);
    // The list is a copy, so unsetting names in the context does not disturb the loop. Names the
    // user's environment lacks must go here, since the second loop only adds or overwrites.
    for (char** entry = ours; entry && *entry; ++entry) {
        const std::string name(*entry, std::strcspn(*entry, "="));
        if (!users.find(name))
            g_app_launch_context_unsetenv(context, name.c_str());
    }
    for (const auto& [name, value] : users.variables())
        g_app_launch_context_setenv(context, std::string(name).c_str(), std::string(value).c_str());
}

void launch(std::unique_ptr<Request> request, const std::string& path)
{
    g_autoptr(GError) error = nullptr;
    // Fails for a path that is not absolute; the caller hears of it through the request's
    // callback.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        request->fail(error);
        return;
    }
    g_autoptr(GdkAppLaunchContext) context = gdk_display_get_app_launch_context(request->display.get());
    gdk_app_launch_context_set_timestamp(context, request->time);
    give_users_environment(G_APP_LAUNCH_CONTEXT(context));
    // Read before the call: the order of arguments is unspecified, and request.release() could run
    // first and leave request null.
    GCancellable* cancellable = request->cancellable.get();
    g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context), cancellable, on_launched,
                                            request.release());
}

void open_folder(std::unique_ptr<Request> request)
{
    g_autofree char* folder = g_path_get_dirname(request->path.c_str());
    launch(std::move(request), folder);
}

void on_shown(GObject* connection, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    if (reply)
        return;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    // No file manager on this desktop, or one that would not.
    open_folder(std::move(request));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
    // Opening the folder does not need this connection, so a missing bus is not yet a failure to
    // report.
    if (!bus) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            open_folder(std::move(request));
        return;
    }
    g_autofree char* uri = g_filename_to_uri(request->path.c_str(), nullptr, &error);
    if (!uri) {
        request->fail(error);
        return;
    }
    // "^as" reads a null-terminated array. g_variant_new copies the strings, so uri and id may go
    // when this function returns.
    const char* uris[] = {uri, nullptr};
    const auto id = startup_id(request->time);
    GCancellable* cancellable = request->cancellable.get();
    g_dbus_connection_call(bus, kFileManager, kFileManagerPath, kFileManager, "ShowItems",
                           g_variant_new("(^ass)", uris, id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                           on_shown, request.release());
}

std::unique_ptr<Request> request_for(GdkDisplay* display, const std::string& path, GCancellable* cancellable,
                                     DesktopFailure failed)
{
    // The event time is taken now, while the user's click is still being handled; by the time a
    // callback runs, it is no longer the current event.
    return std::make_unique<Request>(
        Request {GObjectRef<GdkDisplay>::retain(display), path, GObjectRef<GCancellable>::retain(cancellable),
                 std::move(failed), gtk_get_current_event_time()});
}

} // namespace

void open_with_default_application(GdkDisplay* display, const std::string& path, GCancellable* cancellable,
                                   DesktopFailure failed)
{
    auto request = request_for(display, path, cancellable, std::move(failed));
    // A copy, since request may already be moved from when the other argument is evaluated.
    const std::string file = request->path;
    launch(std::move(request), file);
}

void show_in_folder(GdkDisplay* display, const std::string& path, GCancellable* cancellable, DesktopFailure failed)
{
    auto request = request_for(display, path, cancellable, std::move(failed));
    GCancellable* cancel = request->cancellable.get();
    g_bus_get(G_BUS_TYPE_SESSION, cancel, on_bus, request.release());
}

} // namespace velmo::shell
