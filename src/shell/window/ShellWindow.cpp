#include "shell/window/ShellWindow.h"

#include "base/GObjectRef.h"
#include "shell/transport/TransportProtocol.h"

namespace velmo::shell {

namespace {

std::string content_uri(const WindowContent& content)
{
    if (const auto* external = std::get_if<ExternalContent>(&content))
        return external->address.href();
    const auto& local = std::get<LocalContent>(content).path;
    std::string uri = std::string(protocol::kLocalScheme) + "://" + protocol::kLocalHost;
    if (local.empty() || local.front() != '/')
        uri += '/';
    return uri + local;
}

GObjectRef<WebKitUserContentManager> content_manager_for(const WindowDescription& description)
{
    auto manager = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& script : description.init_scripts) {
        g_autoptr(WebKitUserScript) user_script = webkit_user_script_new(
            script.source.c_str(),
            script.top_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), user_script);
    }
    return manager;
}

void apply_sizes(GtkWindow* window, const WindowDescription& description)
{
    gtk_window_set_default_size(window, description.inner_size.width, description.inner_size.height);
    if (description.min_inner_size.width > 0 || description.min_inner_size.height > 0) {
        GdkGeometry geometry {};
        geometry.min_width = description.min_inner_size.width;
        geometry.min_height = description.min_inner_size.height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
}

} // namespace

ShellWindow::ShellWindow(std::string label, MessageHandler on_message, std::function<void(ShellWindow&)> on_destroyed)
    : m_label(std::move(label)), m_on_message(std::move(on_message)), m_on_destroyed(std::move(on_destroyed))
{
}

ShellWindow::~ShellWindow()
{
    m_message_connection.disconnect();
    m_destroy_connection.disconnect();
}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(GtkApplication* app, WebKitWebContext* web_context,
                                                         const WindowDescription& description, MessageHandler on_message,
                                                         std::function<void(ShellWindow&)> on_destroyed)
{
    std::unique_ptr<ShellWindow> self(new ShellWindow(description.label, std::move(on_message), std::move(on_destroyed)));

    auto manager = content_manager_for(description);
    // Sunk at once, so that every way out releases it until the window holds it.
    g_autoptr(WebKitWebView) web_view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", manager.get(), nullptr)));
    if (!web_view)
        return fail(std::string("the web view could not be created"));
    // A document brought back from the back/forward cache comes without a
    // new window object, so it would keep the page API that was revoked when
    // its frame showed the next document, and the panel would lose speech and
    // updates after going back. Without the cache, going back loads the page
    // again, with its own page API and the bridge.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(web_view), FALSE);
    auto* window = GTK_WINDOW(gtk_application_window_new(app));
    if (!window)
        return fail(std::string("the window could not be created"));

    self->m_window = window;
    self->m_web_view = web_view;
    gtk_window_set_title(window, description.title.c_str());
    apply_sizes(window, description);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));

    self->m_destroy_connection = SignalConnection(
        window, g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), self.get()));
    self->m_message_connection = SignalConnection(
        web_view, g_signal_connect(web_view, "user-message-received", G_CALLBACK(on_user_message), self.get()));

    auto uri = content_uri(description.content);
    self->m_recovery = std::make_unique<WebProcessRecovery>(web_view, description.label, uri, [window = self.get()] {
        if (window->m_on_web_process_lost)
            window->m_on_web_process_lost(*window);
    });

    webkit_web_view_load_uri(web_view, uri.c_str());
    if (description.maximized)
        gtk_window_maximize(window);
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);
    return self;
}

void ShellWindow::destroy()
{
    if (m_window)
        gtk_widget_destroy(GTK_WIDGET(m_window));
}

gboolean ShellWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    auto* self = static_cast<ShellWindow*>(data);
    return self->m_on_message(*self, message) ? TRUE : FALSE;
}

void ShellWindow::on_window_destroyed(GtkWidget*, gpointer data)
{
    auto* self = static_cast<ShellWindow*>(data);
    self->m_message_connection.disconnect();
    self->m_destroy_connection.disconnect();
    // A window that goes away is no crash, whatever its process does next.
    self->m_recovery.reset();
    self->m_window = nullptr;
    self->m_web_view = nullptr;
    auto on_destroyed = std::move(self->m_on_destroyed);
    if (on_destroyed)
        on_destroyed(*self); // may delete self
}

} // namespace velmo::shell
