#include "shell/web-process/HistoryKeys.h"

#include "base/GObjectRef.h"
#include "shell/transport/TransportProtocol.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>

namespace velmo::shell::web_process {

namespace {

bool property_is(JSCValue* object, const char* name, bool expected)
{
    g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
    return value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value) == expected;
}

// Forward (Alt+Right) or back (Alt+Left) for a keydown the user made, else none.
std::optional<bool> history_direction(JSCValue* event)
{
    if (!property_is(event, "isTrusted", true) || !property_is(event, "altKey", true)
        || !property_is(event, "ctrlKey", false) || !property_is(event, "shiftKey", false)
        || !property_is(event, "metaKey", false))
        return std::nullopt;
    g_autoptr(JSCValue) key = jsc_value_object_get_property(event, "key");
    if (!key || !jsc_value_is_string(key))
        return std::nullopt;
    g_autofree char* name = jsc_value_to_string(key);
    if (g_strcmp0(name, "ArrowLeft") == 0)
        return false;
    if (g_strcmp0(name, "ArrowRight") == 0)
        return true;
    return std::nullopt;
}

// A key on its way through the page's listeners.
struct PressedKey {
    GObjectRef<JSCValue> event;
    GWeakRef page;
    bool forward;

    PressedKey(JSCValue* key_event, WebKitWebPage* web_page, bool to_forward)
        : event(GObjectRef<JSCValue>::retain(key_event)), forward(to_forward)
    {
        g_weak_ref_init(&page, web_page);
    }
    ~PressedKey() { g_weak_ref_clear(&page); }
    PressedKey(const PressedKey&) = delete;
    PressedKey& operator=(const PressedKey&) = delete;
};

gboolean after_dispatch(gpointer data)
{
    const auto& key = *static_cast<PressedKey*>(data);
    if (property_is(key.event.get(), "defaultPrevented", true))
        return G_SOURCE_REMOVE;
    auto page = GObjectRef<WebKitWebPage>::adopt(
        static_cast<WebKitWebPage*>(g_weak_ref_get(const_cast<GWeakRef*>(&key.page))));
    if (page) {
        webkit_web_page_send_message_to_view(
            page.get(),
            webkit_user_message_new(protocol::kHistoryKey, g_variant_new(protocol::kHistoryKeySignature, key.forward)),
            nullptr, nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
}

// Owned by the document's keydown listener, so it ends with the document's
// realm.
struct Listener {
    GWeakRef page;
    explicit Listener(WebKitWebPage* web_page) { g_weak_ref_init(&page, web_page); }
    ~Listener() { g_weak_ref_clear(&page); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
};

void on_keydown(JSCValue* event, gpointer data)
{
    const auto direction = history_direction(event);
    if (!direction)
        return;
    auto page = GObjectRef<WebKitWebPage>::adopt(
        static_cast<WebKitWebPage*>(g_weak_ref_get(&static_cast<Listener*>(data)->page)));
    if (!page)
        return;
    // The page's listeners run after this one, within the same dispatch; the
    // main loop comes back only once all of them had the key.
    g_idle_add_full(G_PRIORITY_DEFAULT, after_dispatch, new PressedKey(event, page.get(), *direction),
                    [](gpointer key) { delete static_cast<PressedKey*>(key); });
}

} // namespace

void listen_for_history_keys(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world)
{
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!context)
        return;
    g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
    g_autoptr(JSCValue) listener = jsc_value_new_function(
        context, nullptr, G_CALLBACK(on_keydown), new Listener(page),
        [](gpointer data) { delete static_cast<Listener*>(data); }, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    // Registered before any script of the page runs, on the capture path:
    // the first listener of all to see the key.
    g_autoptr(JSCValue) added = jsc_value_object_invoke_method(global, "addEventListener", G_TYPE_STRING, "keydown",
                                                               JSC_TYPE_VALUE, listener, G_TYPE_BOOLEAN, TRUE,
                                                               G_TYPE_NONE);
}

} // namespace velmo::shell::web_process
