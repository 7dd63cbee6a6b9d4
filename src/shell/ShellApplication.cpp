#include "shell/ShellApplication.h"

#include "shell/calls/MessageRouter.h"
#include "shell/calls/ShownOrigin.h"
#include "shell/downloads/DownloadHandler.h"
#include "shell/engine/ExtensionDirectory.h"
#include "shell/engine/LocalFiles.h"
#include "shell/engine/LocalMedia.h"
#include "shell/engine/LocalPages.h"
#include "shell/engine/PageSandbox.h"
#include "shell/engine/PersistentCookies.h"
#include "shell/engine/ShaderCache.h"
#include "shell/engine/WebsiteData.h"
#include "shell/transport/EventMessage.h"
#include "shell/transport/TransportProtocol.h"
#include "shell/window/ShellWindow.h"
#include "shell/window/WindowDescription.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace velmo::shell {

namespace {

struct ExitRequest {
    std::weak_ptr<ShellApplication> app;
    int status;
};

struct ChildWatch {
    std::function<void(int)> on_exit;
};

void on_child_exit(GPid, gint wait_status, gpointer data)
{
    auto* watch = static_cast<ChildWatch*>(data);
    if (watch->on_exit)
        watch->on_exit(wait_status);
}

} // namespace

ShellApplication::ShellApplication(config::EmbeddedContext embedded_context)
    : m_embedded_context(std::move(embedded_context)),
      m_router(std::make_unique<MessageRouter>(m_embedded_context.access, static_cast<ServiceHost&>(*this)))
{
}

ShellApplication::~ShellApplication() = default;

void ShellApplication::set_command_handler(api::CommandHandler handler)
{
    m_router->set_command_handler(std::move(handler));
}

std::string ShellApplication::run()
{
    m_main_thread = std::this_thread::get_id();
    // What the desktop shows for the program, e.g. in window switchers.
    g_set_application_name(m_embedded_context.config.identity.product_name.c_str());
    // The desktop id as the program name and class: X11's WM_CLASS and
    // Wayland's app_id come from them, and that is how docks find the
    // desktop entry and its icon for the window.
    const char* desktop_id = m_embedded_context.config.identity.identifier.c_str();
    g_set_prgname(desktop_id);
    if (auto found = require_extension(); !found)
        return found.error();
    if (auto sandbox = require_page_sandbox(); !sandbox)
        return sandbox.error();
    // Before GTK starts any thread, and before the graphics driver is loaded.
    m_page_processes_cache = give_page_processes_their_own_cache();
    keep_shader_cache_off_a_full_disk(m_page_processes_cache);
    LocalMedia::prepare_environment();
    if (!gtk_init_check(nullptr, nullptr))
        return "GTK could not be initialised (is there a display?)";
    gdk_set_program_class(desktop_id);

    set_default_icon();

    // No application id: every start is its own instance with its own window.
    m_gtk_app = GObjectRef<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
    if (!m_gtk_app)
        return "the GTK application could not be created";
    g_signal_connect(m_gtk_app.get(), "activate", G_CALLBACK(on_activate), this);

    m_web_context = create_web_context();
    if (auto confined = confine_page_processes(m_web_context, extension_directory(), m_page_processes_cache); !confined)
        return confined.error();
    g_signal_connect(m_web_context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions), this);
    LocalPages::install(m_web_context);
    LocalMedia::install(m_web_context);
    keep_cookies_between_runs(m_web_context);
    m_downloads = std::make_unique<DownloadHandler>(m_web_context, LocalFiles::file_at);
    // The window whose page started a download tells the user of it.
    m_downloads->set_reporter([this](WebKitWebView* from, const DownloadHandler::Outcome& outcome) {
        auto found = std::ranges::find_if(m_windows, [&](const auto& window) { return window->web_view() == from; });
        if (!from || found == m_windows.end())
            return;
        if (outcome.failure.empty())
            (*found)->tell_download_saved(outcome.path);
        else
            (*found)->tell_download_failed(outcome.name, outcome.failure);
    });

    {
        std::lock_guard lock(m_exit_mutex);
        m_loop_running = true;
    }
    // The command line is not ours to read: hand GApplication no arguments,
    // so that extra ones are ignored rather than rejected.
    int status = g_application_run(G_APPLICATION(m_gtk_app.get()), 0, nullptr);
    {
        std::lock_guard lock(m_exit_mutex);
        m_loop_running = false;
    }
    exit_now(m_exit_status.value_or(status));
}

void ShellApplication::set_default_icon()
{
    // For every window that sets no icon of its own.
    const std::string resource = "/io/velmo/desktop/" + m_embedded_context.config.packaging.default_window_icon;
    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_resource(resource.c_str(), nullptr);
    if (icon)
        gtk_window_set_default_icon(icon);
}

void ShellApplication::on_activate(GApplication*, gpointer data)
{
    auto* self = static_cast<ShellApplication*>(data);
    if (self->m_started)
        return;
    self->m_started = true;
    self->run_startup_hook();
}

void ShellApplication::run_startup_hook()
{
    if (!m_startup_hook)
        return;
    auto hook = std::move(m_startup_hook);
    // Keep the application alive while the hook runs, even before it has a window.
    g_application_hold(G_APPLICATION(m_gtk_app.get()));
    auto outcome = hook(*this);
    if (!outcome) {
        std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", outcome.error().c_str());
        std::abort();
    }
    g_application_release(G_APPLICATION(m_gtk_app.get()));
}

void ShellApplication::on_initialize_web_extensions(WebKitWebContext* web_context, gpointer self)
{
    webkit_web_context_set_web_extensions_directory(web_context, extension_directory().c_str());
    const auto* app = static_cast<const ShellApplication*>(self);
    webkit_web_context_set_web_extensions_initialization_user_data(
        web_context, g_variant_new(protocol::kExtensionStartSignature, app->m_page_processes_cache.c_str()));
}

Result<Done> ShellApplication::create_window(WindowDescription description)
{
    if (window_by_label(description.label))
        return fail("a window labelled \"" + description.label + "\" already exists");
    auto window = ShellWindow::create(
        m_gtk_app.get(), m_web_context, description,
        [this](ShellWindow& from, WebKitUserMessage* message) {
            return m_router->route(from, message, shared_from_this());
        },
        [this](ShellWindow& gone) { forget_window(gone); });
    if (!window)
        return fail(window.error());
    // What the window shows decides whose calls it may carry, from its first load on.
    ShownOrigin::follow(window.value()->web_view());
    // The dead process's documents never say goodbye, and the new process
    // numbers its documents afresh.
    window.value()->set_on_web_process_lost([this](ShellWindow& lost) { forget_documents(lost); });
    m_windows.push_back(std::move(window).value());
    return Done {};
}

ShellWindow* ShellApplication::window_by_label(std::string_view label) const
{
    for (const auto& window : m_windows) {
        if (window->label() == label)
            return window.get();
    }
    return nullptr;
}

void ShellApplication::forget_documents(ShellWindow& window)
{
    m_listeners.forget_window(&window);
    m_router->forget_documents();
}

void ShellApplication::forget_window(ShellWindow& gone)
{
    forget_documents(gone);
    std::erase_if(m_windows, [&](const auto& window) { return window.get() == &gone; });
}

void ShellApplication::send_event(ShellWindow& window, std::string_view event, const std::string& json)
{
    auto documents = m_listeners.documents(event, &window);
    if (documents.empty())
        return;
    webkit_web_view_send_message_to_page(window.web_view(), event_message(event, json, documents), nullptr, nullptr,
                                         nullptr);
}

bool ShellApplication::emit_text(std::string_view event, std::string payload)
{
    for (const auto& window : m_windows)
        send_event(*window, event, payload);
    return true;
}

bool ShellApplication::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload)
{
    auto* window = window_by_label(label);
    if (!window)
        return false;
    send_event(*window, event, api::to_compact_json(payload));
    return true;
}

bool ShellApplication::request_exit(int status)
{
    std::lock_guard lock(m_exit_mutex);
    if (!m_loop_running)
        return false;
    g_idle_add_full(G_PRIORITY_DEFAULT, on_exit_request, new ExitRequest {weak_from_this(), status},
                    [](gpointer request) { delete static_cast<ExitRequest*>(request); });
    return true;
}

gboolean ShellApplication::on_exit_request(gpointer data)
{
    auto* request = static_cast<ExitRequest*>(data);
    if (auto app = request->app.lock()) {
        app->m_exit_status = request->status;
        g_application_quit(G_APPLICATION(app->m_gtk_app.get()));
    }
    return G_SOURCE_REMOVE;
}

void ShellApplication::exit_cleanup()
{
    static std::mutex once;
    std::lock_guard lock(once);
    // Windows and web views are main-thread objects: another thread leaves
    // them to the end of the process.
    if (std::this_thread::get_id() == m_main_thread) {
        auto windows = std::move(m_windows);
        for (auto& window : windows)
            window->destroy();
        if (m_downloads)
            m_downloads->discard_unfinished();
    }
    std::fflush(nullptr);
}

void ShellApplication::exit_now(int status)
{
    exit_cleanup();
    // The engine's threads and the exit timer may still be running; static
    // destructors would race with them, so end here.
    _exit(status);
}

void ShellApplication::watch_child(pid_t pid, std::function<void(int)> on_exit)
{
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, on_child_exit, new ChildWatch {std::move(on_exit)},
                           [](gpointer watch) { delete static_cast<ChildWatch*>(watch); });
}

} // namespace velmo::shell
