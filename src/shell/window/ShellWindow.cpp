#include "shell/window/ShellWindow.h"

#include "shell/transport/TransportProtocol.h"
#include "shell/window/DesktopFiles.h"
#include "shell/window/FindBar.h"
#include "shell/window/NoticeBar.h"
#include "shell/window/WebProcessRecovery.h"
#include "shell/window/WindowDescription.h"
#include "shell/window/WindowKeys.h"
#include "shell/window/Words.h"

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

// The print dialog runs a loop of its own until it closes; run from the key
// handler, inside the engine's handling of the key, that loop would run
// the engine's other events there too. So it runs on its own, for a window
// that may be gone by then.
gboolean run_print_dialog(gpointer data)
{
    auto* views = static_cast<GWeakRef*>(data);
    g_autoptr(WebKitWebView) web_view = WEBKIT_WEB_VIEW(g_weak_ref_get(views));
    GtkWidget* toplevel = web_view ? gtk_widget_get_toplevel(GTK_WIDGET(web_view)) : nullptr;
    if (toplevel && GTK_IS_WINDOW(toplevel)) {
        g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(web_view);
        webkit_print_operation_run_dialog(operation, GTK_WINDOW(toplevel));
    }
    return G_SOURCE_REMOVE;
}

void forget_view(gpointer data)
{
    auto* views = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(views);
    delete views;
}

std::string display_name(const char* path)
{
    g_autofree char* name = g_filename_display_basename(path);
    return name;
}

} // namespace

ShellWindow::ShellWindow(std::string label, MessageHandler on_message, std::function<void(ShellWindow&)> on_destroyed)
    : m_label(std::move(label)), m_on_message(std::move(on_message)), m_on_destroyed(std::move(on_destroyed)),
      m_desktop_requests(GObjectRef<GCancellable>::adopt(g_cancellable_new()))
{
}

ShellWindow::~ShellWindow()
{
    g_cancellable_cancel(m_desktop_requests.get());
    m_key_arriving_connection.disconnect();
    m_key_to_page_connection.disconnect();
    m_key_connection.disconnect();
    m_message_connection.disconnect();
    m_destroy_connection.disconnect();
}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(
    GtkApplication* app, WebKitWebContext* web_context, const WindowDescription& description, MessageHandler on_message,
    std::function<void(ShellWindow&)> on_destroyed)
{
    std::unique_ptr<ShellWindow> self(
        new ShellWindow(description.label, std::move(on_message), std::move(on_destroyed)));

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
    // The find bar above the page, the notices below it; both take no room
    // while they are closed.
    self->m_find_bar = std::make_unique<FindBar>(web_view);
    self->m_notices = std::make_unique<NoticeBar>([view = web_view] { gtk_widget_grab_focus(GTK_WIDGET(view)); });
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), self->m_find_bar->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(web_view), TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(column), self->m_notices->widget(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);

    self->m_destroy_connection
        = SignalConnection(window, g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), self.get()));
    self->m_message_connection = SignalConnection(
        web_view, g_signal_connect(web_view, "user-message-received", G_CALLBACK(on_user_message), self.get()));
    // After the window's own handling, which hands a key to the widget with
    // the focus: the web view sends each key to the page and, when neither
    // the page nor the engine took it, sends it through the window again,
    // and only then does it get here. So does a key that the find bar or
    // a notice left alone.
    self->m_key_connection = SignalConnection(
        window, g_signal_connect_after(window, "key-press-event", G_CALLBACK(on_key_press), self.get()));
    self->m_key_to_page_connection = SignalConnection(
        web_view, g_signal_connect(web_view, "key-press-event", G_CALLBACK(on_key_to_page), self.get()));
    self->m_key_arriving_connection = SignalConnection(
        window, g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_arriving), self.get()));

    auto uri = content_uri(description.content);
    self->m_recovery = std::make_unique<WebProcessRecovery>(web_view, description.label, uri, [window = self.get()] {
        window->m_find_bar->web_process_lost();
        if (window->m_on_web_process_lost)
            window->m_on_web_process_lost(*window);
    });

    webkit_web_view_load_uri(web_view, uri.c_str());
    if (description.maximized)
        gtk_window_maximize(window);
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_widget_grab_focus(GTK_WIDGET(web_view));
    gtk_window_present(window);
    return self;
}

void ShellWindow::act_on(WindowKey key)
{
    switch (key) {
    case WindowKey::Reload:
        webkit_web_view_reload(m_web_view);
        m_find_bar->page_replaced();
        break;
    case WindowKey::ReloadBypassingCache:
        webkit_web_view_reload_bypass_cache(m_web_view);
        m_find_bar->page_replaced();
        break;
    case WindowKey::Back:
        if (webkit_web_view_can_go_back(m_web_view)) {
            webkit_web_view_go_back(m_web_view);
            m_find_bar->page_replaced();
        }
        break;
    case WindowKey::Forward:
        if (webkit_web_view_can_go_forward(m_web_view)) {
            webkit_web_view_go_forward(m_web_view);
            m_find_bar->page_replaced();
        }
        break;
    case WindowKey::Find:
        m_find_bar->open();
        break;
    case WindowKey::Print:
        print_page();
        break;
    case WindowKey::Close:
        // As the close button does: the window is asked, and closes.
        gtk_window_close(m_window);
        break;
    }
}

void ShellWindow::print_page()
{
    auto* views = new GWeakRef;
    g_weak_ref_init(views, m_web_view);
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_print_dialog, views, forget_view);
}

void ShellWindow::tell_download_saved(const std::string& path)
{
    g_autofree char* folder = g_path_get_dirname(path.c_str());
    const std::string file = display_name(path.c_str());
    const std::string folder_name = display_name(folder);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GCancellable* requests = m_desktop_requests.get();
    auto failed = [this, file](const char* sentence) {
        return [this, file, sentence](const std::string& reason) {
            m_notices->show(sentence, file, {reason}, NoticeBar::Kind::Failure, {});
        };
    };
    // TRANSLATORS: %1$s is a file's name, %2$s why its application did not start.
    const char* not_opened = _("%1$s could not be opened: %2$s");
    // TRANSLATORS: %1$s is a file's name, %2$s why its folder could not be shown.
    const char* not_shown = _("%1$s could not be shown in its folder: %2$s");
    // TRANSLATORS: %1$s is a downloaded file's name, %2$s the name of the
    // folder it was saved in ("Downloads").
    m_notices->show(_("%1$s saved in %2$s"), file, {folder_name}, NoticeBar::Kind::Information,
                    {{_("Open"), [=] { open_with_default_application(display, path, requests, failed(not_opened)); }},
                     {_("Show in Folder"), [=] { show_in_folder(display, path, requests, failed(not_shown)); }}});
}

void ShellWindow::tell_download_failed(const std::string& name, const std::string& reason)
{
    // The name comes from the address, whose escapes may stand for any bytes.
    g_autofree char* shown = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
    // TRANSLATORS: %1$s is the name of the file a page asked for, %2$s why
    // it could not be downloaded.
    m_notices->show(_("%1$s could not be downloaded: %2$s"), shown, {reason}, NoticeBar::Kind::Failure, {});
}

gboolean ShellWindow::on_key_to_page(GtkWidget*, GdkEventKey* event, gpointer data)
{
    static_cast<ShellWindow*>(data)->m_sent_to_page = SentKey {event->time, event->hardware_keycode};
    return FALSE;
}

gboolean ShellWindow::on_key_arriving(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<ShellWindow*>(data);
    const bool sent_back = self->m_sent_to_page && self->m_sent_to_page->time == event->time
        && self->m_sent_to_page->keycode == event->hardware_keycode;
    // A Tab that leaves the page's last element moves the focus out of the
    // web view, and the engine still sends the key back as one the page
    // left: handed to the widget that has the focus now, it would move the
    // focus once more, past the first widget after the page. A key for the
    // page is no other widget's.
    if (sent_back && gtk_window_get_focus(self->m_window) != GTK_WIDGET(self->m_web_view)) {
        self->m_sent_to_page.reset();
        return TRUE;
    }
    return FALSE;
}

gboolean ShellWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<ShellWindow*>(data);
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    const auto key = window_key(shortcut_keyval(keymap, *event), static_cast<GdkModifierType>(event->state));
    if (!key)
        return FALSE;
    // The engine counts an arrow key as its own (it scrolls), so a page's
    // Alt+Left never comes back here: the page's document tells of it
    // instead, in a message of the window's own. From the page this can only
    // be a second report.
    if ((*key == WindowKey::Back || *key == WindowKey::Forward)
        && gtk_window_get_focus(self->m_window) == GTK_WIDGET(self->m_web_view))
        return FALSE;
    self->act_on(*key);
    return TRUE;
}

void ShellWindow::destroy()
{
    if (m_window)
        gtk_widget_destroy(GTK_WIDGET(m_window));
}

gboolean ShellWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    auto* self = static_cast<ShellWindow*>(data);
    if (g_strcmp0(webkit_user_message_get_name(message), protocol::kHistoryKey) == 0) {
        self->history_key(message);
        return TRUE;
    }
    return self->m_on_message(*self, message) ? TRUE : FALSE;
}

void ShellWindow::history_key(WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!protocol::has_shape(parameters, protocol::kHistoryKeySignature))
        return;
    gboolean forward = FALSE;
    g_variant_get(parameters, protocol::kHistoryKeySignature, &forward);
    act_on(forward ? WindowKey::Forward : WindowKey::Back);
}

void ShellWindow::on_window_destroyed(GtkWidget*, gpointer data)
{
    auto* self = static_cast<ShellWindow*>(data);
    g_cancellable_cancel(self->m_desktop_requests.get());
    self->m_key_arriving_connection.disconnect();
    self->m_key_to_page_connection.disconnect();
    self->m_key_connection.disconnect();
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
