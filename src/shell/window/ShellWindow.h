#pragma once

#include "base/GObjectRef.h"
#include "base/Result.h"
#include "base/SignalConnection.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmo::shell {

class FindBar;
class NoticeBar;
class WebProcessRecovery;
struct WindowDescription;
enum class WindowKey;

// One top-level window with its web view, the find bar above it and the
// notices below. The window answers the keys a desktop user expects, when
// the page did not take them (WindowKeys.h). It is owned by GTK (it lives
// until it is destroyed); this object follows it and is discarded with it.
class ShellWindow {
public:
    // Takes every message of the view's web process that is not the
    // window's own; returns whether the message was one it knows.
    using MessageHandler = std::function<bool(ShellWindow&, WebKitUserMessage*)>;

    static Result<std::unique_ptr<ShellWindow>> create(GtkApplication* app, WebKitWebContext* web_context,
                                                       const WindowDescription& description, MessageHandler on_message,
                                                       std::function<void(ShellWindow&)> on_destroyed);
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    const std::string& label() const { return m_label; }
    GtkWindow* window() const { return m_window; }
    WebKitWebView* web_view() const { return m_web_view; }

    // Runs when the web process of the window's view has died, before the
    // view is loaded again.
    void set_on_web_process_lost(std::function<void(ShellWindow&)> on_lost)
    {
        m_on_web_process_lost = std::move(on_lost);
    }

    // Does what the key stands for: reload, go back, find, print, close...
    void act_on(WindowKey key);

    // Tells the user of a download of the window's page: the file saved at
    // `path`, with ways to open it and to show it in its folder; or the
    // file `name` that could not be downloaded, and why.
    void tell_download_saved(const std::string& path);
    void tell_download_failed(const std::string& name, const std::string& reason);

    // Destroys the GTK window; on_destroyed runs from inside.
    void destroy();

private:
    ShellWindow(std::string label, MessageHandler on_message, std::function<void(ShellWindow&)> on_destroyed);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
    // A page's document saw Alt+Left or Alt+Right, which nothing in the page took.
    void history_key(WebKitUserMessage* message);
    static void on_window_destroyed(GtkWidget*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_key_to_page(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_key_arriving(GtkWidget*, GdkEventKey*, gpointer self);
    void print_page();

    std::string m_label;
    GtkWindow* m_window = nullptr;       // owned by GTK
    WebKitWebView* m_web_view = nullptr; // owned by the window
    MessageHandler m_on_message;
    std::function<void(ShellWindow&)> m_on_destroyed;
    SignalConnection m_destroy_connection;
    SignalConnection m_message_connection;
    std::function<void(ShellWindow&)> m_on_web_process_lost;
    std::unique_ptr<WebProcessRecovery> m_recovery;
    std::unique_ptr<FindBar> m_find_bar;
    std::unique_ptr<NoticeBar> m_notices;
    SignalConnection m_key_connection;
    SignalConnection m_key_to_page_connection;
    SignalConnection m_key_arriving_connection;
    // The last key press the web view sent to the page, by its time and key:
    // the engine sends it through the window again when the page left it.
    struct SentKey {
        guint32 time = 0;
        guint16 keycode = 0;
    };
    std::optional<SentKey> m_sent_to_page;
    // What the desktop was asked for from the notices; cancelled with the
    // window, so that no answer comes to a window that is gone.
    GObjectRef<GCancellable> m_desktop_requests;
};

} // namespace velmo::shell
