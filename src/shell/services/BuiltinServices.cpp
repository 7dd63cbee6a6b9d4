/*
 * Answers a page's calls to the shell's own services. The constructor loads the table of rows into
 * a map keyed by qualified name; handle finds the command there and runs its function, which reads
 * its arguments from the invocation and settles the call through its responder. The window and
 * web-view services share one template, which picks the target window and resolves with what a
 * small function returns for it. Where event_argument, target_window or payload_argument gives
 * null, the call is already rejected, so the caller must return without answering again.
 */
#include "shell/services/BuiltinServices.h"

#include "shell/services/EventListeners.h"
#include "shell/services/ServiceHost.h"
#include "shell/window/ShellWindow.h"

#include "api/JsonParser.h"
#include "config/AppConfig.h"
#include "config/BuiltinServiceGroup.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace velmo::shell {

namespace {

using nlohmann::json;

// The page's arguments as an object; bytes and non-objects give an empty one.
const json& arguments(const api::Invocation& invocation)
{
    // Static because a reference to it is returned; the other branch refers into the invocation's
    // payload and is good only as long as that is.
    static const json empty = json::object();
    const auto* value = std::get_if<json>(&invocation.payload);
    return value && value->is_object() ? *value : empty;
}

// Null for a missing key and for a value of another type alike. It rejects nothing, so the caller
// picks the message. The pointer leads into the invocation's payload, no copy is made.
const std::string* string_argument(const api::Invocation& invocation, const char* key)
{
    const auto& args = arguments(invocation);
    auto found = args.find(key);
    return found != args.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The "event" argument; the call is rejected when it is no valid event name.
const std::string* event_argument(api::Invocation& invocation)
{
    const auto* event = string_argument(invocation, "event");
    if (event && EventListeners::is_valid_name(*event))
        return event;
    invocation.responder.reject("invalid event name");
    return nullptr;
}

// The window named by an optional "label" argument, or the caller's own.
ShellWindow* target_window(ServiceHost& host, const CallerDocument& caller, api::Invocation& invocation)
{
    const auto& args = arguments(invocation);
    auto label = args.find("label");
    // An explicit null counts as no label, so a page may pass the argument through unset.
    if (label == args.end() || label->is_null())
        return &caller.window;
    if (!label->is_string()) {
        invocation.responder.reject("label must be a string");
        return nullptr;
    }
    // A ShellWindow can be known by its label and still have no GTK window; the queries hand
    // window() straight to GTK, so such a one is reported as not found.
    auto* window = host.window_by_label(label->get<std::string>());
    if (!window || !window->window())
        invocation.responder.reject("window not found");
    return window && window->window() ? window : nullptr;
}

json size_of(int width, int height)
{
    return json {{"width", width}, {"height", height}};
}

// A read-only query (or the maximisation toggle) on the target window.
template <json (*Query)(ShellWindow&)>
void window_query(ServiceHost& host, const CallerDocument& caller, api::Invocation& invocation)
{
    // The query is a template argument, not a parameter, so that each instance has the plain
    // signature of a Service and fits in the table.
    if (auto* window = target_window(host, caller, invocation))
        invocation.responder.resolve(Query(*window));
}

json title(ShellWindow& window)
{
    // GTK gives null for a window without a title, and a JSON string cannot be built from a null
    // pointer.
    const char* text = gtk_window_get_title(window.window());
    return text ? text : "";
}

json is_maximized(ShellWindow& window)
{
    // GTK's gboolean is an int: without the conversion the page would get 0 or 1 instead of false
    // or true. The same holds for the four queries below.
    return bool(gtk_window_is_maximized(window.window()));
}
json is_focused(ShellWindow& window)
{
    return bool(gtk_window_has_toplevel_focus(window.window()));
}
json is_visible(ShellWindow& window)
{
    return bool(gtk_widget_get_visible(GTK_WIDGET(window.window())));
}
json is_decorated(ShellWindow& window)
{
    return bool(gtk_window_get_decorated(window.window()));
}
json is_resizable(ShellWindow& window)
{
    return bool(gtk_window_get_resizable(window.window()));
}
json scale_factor(ShellWindow& window)
{
    return gtk_widget_get_scale_factor(GTK_WIDGET(window.window()));
}

json inner_size(ShellWindow& window)
{
    // In GTK's logical pixels, without the window manager's frame: at a scale factor of 2, a width
    // of 800 covers 1600 device pixels.
    int width = 0, height = 0;
    gtk_window_get_size(window.window(), &width, &height);
    return size_of(width, height);
}

json outer_size(ShellWindow& window)
{
    // There is no GDK window until the widget is realized, hence no frame to measure; the inner
    // size stands in for it.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window()));
    if (!gdk_window)
        return inner_size(window);
    GdkRectangle frame {};
    gdk_window_get_frame_extents(gdk_window, &frame);
    return size_of(frame.width, frame.height);
}

GtkAllocation web_view_allocation(ShellWindow& window)
{
    GtkAllocation allocation {};
    gtk_widget_get_allocation(GTK_WIDGET(window.web_view()), &allocation);
    return allocation;
}

json web_view_size(ShellWindow& window)
{
    auto allocation = web_view_allocation(window);
    return size_of(allocation.width, allocation.height);
}

json web_view_position(ShellWindow& window)
{
    // The origin of an allocation is relative to a GDK window, not to the screen.
    auto allocation = web_view_allocation(window);
    return json {{"x", allocation.x}, {"y", allocation.y}};
}

json toggle_maximize(ShellWindow& window)
{
    // Both calls are requests that the window manager may carry out later or not at all, so the
    // answer is null and not the new state; a page learns that from is_maximized.
    if (gtk_window_is_maximized(window.window()))
        gtk_window_unmaximize(window.window());
    else
        gtk_window_maximize(window.window());
    return nullptr;
}

void app_name(ServiceHost& host, const CallerDocument&, api::Invocation& invocation)
{
    invocation.responder.resolve(host.identity().product_name);
}

void app_version(ServiceHost& host, const CallerDocument&, api::Invocation& invocation)
{
    invocation.responder.resolve(host.identity().version);
}

void app_identifier(ServiceHost& host, const CallerDocument&, api::Invocation& invocation)
{
    invocation.responder.resolve(host.identity().identifier);
}

void shell_version(ServiceHost&, const CallerDocument&, api::Invocation& invocation)
{
    invocation.responder.resolve(std::string(kShellVersion));
}

void event_listen(ServiceHost& host, const CallerDocument& caller, api::Invocation& invocation)
{
    const auto* event = event_argument(invocation);
    if (!event)
        return;
    // The listener is bound to the calling window and document, and the page gets the id that
    // event_unlisten takes. Listening twice to one event gives two ids, each to be removed by
    // itself.
    invocation.responder.resolve(host.listeners().add(*event, &caller.window, caller.document_id));
}

void event_unlisten(ServiceHost& host, const CallerDocument& caller, api::Invocation& invocation)
{
    const auto& args = arguments(invocation);
    auto id = args.find("id");
    // Ids are unsigned, so -1, 1.5 and "1" are all refused before get could convert them.
    if (id == args.end() || !id->is_number_unsigned()) {
        invocation.responder.reject("invalid listener id");
        return;
    }
    // Whether anything was removed is not passed on: an id that is unknown, already removed or
    // another document's also resolves with null.
    host.listeners().remove(id->get<std::uint64_t>(), &caller.window, caller.document_id);
    invocation.responder.resolve(nullptr);
}

// The "payload" argument as it can be sent on: the page's own, or a copy in
// `converted` where it holds long integers. Null (the call rejected) when
// part of it lies too deep to have been kept.
const json* payload_argument(api::Invocation& invocation, json& converted)
{
    // Static, since its address is returned: an event without a payload carries null.
    static const json null_value;
    const auto& args = arguments(invocation);
    auto payload = args.find("payload");
    if (payload == args.end())
        return &null_value;
    switch (api::oddity_of(*payload)) {
    case api::PayloadOddity::None:
        return &*payload;
    case api::PayloadOddity::LongIntegers:
        // The result lives in the caller's variable, which must outlast every use of the returned
        // pointer.
        converted = api::with_long_integers_as_floats(*payload);
        return &converted;
    case api::PayloadOddity::Skipped:
        break;
    }
    // The arguments' own object is one of the levels kept.
    invocation.responder.reject(
        "event payload nested deeper than " + std::to_string(api::kMaxJsonDepth - 1) + " levels");
    return nullptr;
}

void event_emit(ServiceHost&, const CallerDocument&, api::Invocation& invocation)
{
    const auto* event = event_argument(invocation);
    if (!event)
        return;
    json converted;
    const json* payload = payload_argument(invocation, converted);
    if (!payload)
        return;
    invocation.app->emit(*event, *payload);
    invocation.responder.resolve(nullptr);
}

void event_emit_to(ServiceHost& host, const CallerDocument&, api::Invocation& invocation)
{
    // Checked before the event, so a call with both wrong is told of the target. Here it need only
    // be a string; what it names is left to the host.
    const auto* target = string_argument(invocation, "target");
    if (!target) {
        invocation.responder.reject("invalid target");
        return;
    }
    const auto* event = event_argument(invocation);
    if (!event)
        return;
    json converted;
    const json* payload = payload_argument(invocation, converted);
    if (!payload)
        return;
    host.emit_to(*target, *event, *payload);
    invocation.responder.resolve(nullptr);
}

// Views of literals and a plain function pointer keep a row constexpr, which the compile-time
// check of the table needs.
struct ServiceRow {
    std::string_view role;
    std::string_view operation;
    BuiltinServices::Service service;
};

// The services the shell offers. A new one is a row here and its body above;
// the grants of src/config must list it under its role, or this does not
// compile (a page could never reach it).
constexpr ServiceRow kServices[] = {
    {"app", "name", app_name},
    {"app", "version", app_version},
    {"app", "identifier", app_identifier},
    {"app", "shell_version", shell_version},
    {"event", "listen", event_listen},
    {"event", "unlisten", event_unlisten},
    {"event", "emit", event_emit},
    {"event", "emit_to", event_emit_to},
    {"window", "title", window_query<title>},
    {"window", "is_maximized", window_query<is_maximized>},
    {"window", "is_focused", window_query<is_focused>},
    {"window", "is_visible", window_query<is_visible>},
    {"window", "is_decorated", window_query<is_decorated>},
    {"window", "is_resizable", window_query<is_resizable>},
    {"window", "inner_size", window_query<inner_size>},
    {"window", "outer_size", window_query<outer_size>},
    {"window", "scale_factor", window_query<scale_factor>},
    {"window", "toggle_maximize", window_query<toggle_maximize>},
    {"webview", "size", window_query<web_view_size>},
    {"webview", "position", window_query<web_view_position>},
};

// Checks one direction only: a grant without a row still compiles, and handle returns false for
// it.
static_assert(std::ranges::all_of(
                  kServices, [](const ServiceRow& row) { return config::is_builtin_service(row.role, row.operation); }),
              "a built-in service that the grants do not list");

} // namespace

BuiltinServices::BuiltinServices()
{
    // emplace keeps the first entry of a name, so a second row with the same role and operation
    // would be dropped silently.
    for (const auto& row : kServices)
        m_services.emplace(config::builtin_service_name(row.role, row.operation), row.service);
}

bool BuiltinServices::handle(ServiceHost& host, const CallerDocument& caller, api::Invocation& invocation) const
{
    // False leaves the invocation unanswered, for the caller to deal with; true means that a
    // service took it, even if it rejected the call.
    auto service = m_services.find(invocation.command);
    if (service == m_services.end())
        return false;
    service->second(host, caller, invocation);
    return true;
}

} // namespace velmo::shell
