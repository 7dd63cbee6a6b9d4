#pragma once

#include "base/Result.h"
#include "base/SignalConnection.h"
#include "shell/window/WebProcessRecovery.h"
#include "shell/window/WindowDescription.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace velmo::shell {

// One top-level window with its web view. The window is owned by GTK (it
// lives until it is destroyed); this object follows it and is discarded with it.
class ShellWindow {
public:
    // Takes every message of the view's web process; returns whether the
    // message was one of its own.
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
    void set_on_web_process_lost(std::function<void(ShellWindow&)> on_lost) { m_on_web_process_lost = std::move(on_lost); }

    // Destroys the GTK window; on_destroyed runs from inside.
    void destroy();

private:
    ShellWindow(std::string label, MessageHandler on_message, std::function<void(ShellWindow&)> on_destroyed);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
    static void on_window_destroyed(GtkWidget*, gpointer self);

    std::string m_label;
    GtkWindow* m_window = nullptr;       // owned by GTK
    WebKitWebView* m_web_view = nullptr; // owned by the window
    MessageHandler m_on_message;
    std::function<void(ShellWindow&)> m_on_destroyed;
    SignalConnection m_destroy_connection;
    SignalConnection m_message_connection;
    std::function<void(ShellWindow&)> m_on_web_process_lost;
    std::unique_ptr<WebProcessRecovery> m_recovery;
};

} // namespace velmo::shell
