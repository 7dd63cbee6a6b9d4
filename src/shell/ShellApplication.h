#pragma once

#include "api/Application.h"
#include "api/Invocation.h"
#include "base/GObjectRef.h"
#include "base/Result.h"
#include "config/EmbeddedContext.h"
#include "shell/services/EventListeners.h"
#include "shell/services/ServiceHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmo::shell {

class DownloadHandler;
class MessageRouter;
class ShellApplication;
class ShellWindow;
struct WindowDescription;

// Runs once, on the main thread, when the event loop is ready.
using StartupHook = std::function<Result<Done>(ShellApplication&)>;

// The web-view shell on GTK and WebKitGTK: the application and its event
// loop, its windows, the engine's set-up, events, managed state and the exit
// procedure; each window's messages go to the one router. Command bodies see
// it only as the Application interface, the built-in services only as their
// ServiceHost. Create it with std::make_shared: calls hold on to it while
// they run.
class ShellApplication final
    : public api::Application,
      private ServiceHost,
      public std::enable_shared_from_this<ShellApplication> {
public:
    explicit ShellApplication(config::EmbeddedContext embedded_context);
    ~ShellApplication() override;

    void set_command_handler(api::CommandHandler handler);
    void set_startup_hook(StartupHook hook) { m_startup_hook = std::move(hook); }
    // Builds the shell and runs its event loop on the calling (main) thread.
    // On success it does not return: the process ends inside it with the
    // exit status. It returns the description of the failure when the shell
    // cannot be built.
    std::string run();

    // Application
    bool emit_text(std::string_view event, std::string payload) override;
    bool request_exit(int status) override;
    [[noreturn]] void exit_now(int status) override;
    void watch_child(pid_t pid, std::function<void(int)> on_exit) override;
    api::StateRegistry& state() override { return m_state; }

    // For the start-up hook. Builds the window and its web view and shows
    // it; the error describes what could not be created.
    Result<Done> create_window(WindowDescription description);

private:
    // ServiceHost: what the built-in services see.
    const config::Identity& identity() const override { return m_embedded_context.config.identity; }
    ShellWindow* window_by_label(std::string_view label) const override;
    bool emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override;
    EventListeners& listeners() override { return m_listeners; }

    static void on_activate(GApplication*, gpointer self);
    static void on_initialize_web_extensions(WebKitWebContext*, gpointer self);
    static gboolean on_exit_request(gpointer request);

    void set_default_icon();
    void run_startup_hook();
    void send_event(ShellWindow& window, std::string_view event, const std::string& json);
    // What the shell keeps of a window's documents, when they all go at once.
    void forget_documents(ShellWindow& window);
    void forget_window(ShellWindow& window);
    void exit_cleanup();

    config::EmbeddedContext m_embedded_context;
    StartupHook m_startup_hook;
    api::StateRegistry m_state;
    EventListeners m_listeners;
    std::unique_ptr<MessageRouter> m_router;

    GObjectRef<GtkApplication> m_gtk_app;
    WebKitWebContext* m_web_context = nullptr; // kept for the life of the process
    std::string m_page_processes_cache;        // their XDG_CACHE_HOME, given to each as it starts
    std::unique_ptr<DownloadHandler> m_downloads;
    std::vector<std::unique_ptr<ShellWindow>> m_windows;
    bool m_started = false;
    std::thread::id m_main_thread;

    // Guards the loop's running state against exit requests from other threads.
    std::mutex m_exit_mutex;
    bool m_loop_running = false;
    std::optional<int> m_exit_status;
};

} // namespace velmo::shell
