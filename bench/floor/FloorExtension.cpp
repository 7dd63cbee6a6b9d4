// The floor's web-process side: binds the page API in every document and
// sends each call to the view as one user message of the shell's shape. No
// bookkeeping of documents, no origin probe: only what the transport itself
// has to do.

#include "shell/transport/TransportProtocol.h"
#include "shell/web-process/PayloadVariant.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

extern "C" const char velmo_floor_api_source[];

namespace {

using namespace velmo::shell;
using velmo::shell::web_process::payload_variant;

// Where a document's calls go. Owned by the document's post function.
struct Binding {
    WebKitWebPage* page;
    WebKitFrame* frame;
};

void free_binding(gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    g_object_unref(binding->page);
    g_object_unref(binding->frame);
    delete binding;
}

struct PendingCall {
    JSCValue* resolve;
    JSCValue* reject;
};

void settle(PendingCall* call, bool ok, const char* json)
{
    JSCContext* context = jsc_value_get_context(call->resolve);
    JSCValue* value = jsc_value_new_from_json(context, json);
    if (!value)
        value = jsc_value_new_string(context, json);
    JSCValue* result = jsc_value_function_call(ok ? call->resolve : call->reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    g_clear_object(&result);
    g_object_unref(value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    if (!reply) {
        settle(call, false, "\"no reply\"");
    } else {
        gboolean ok = FALSE;
        const char* json = nullptr;
        g_variant_get(webkit_user_message_get_parameters(reply), "(b&s)", &ok, &json);
        settle(call, ok, json);
        g_object_unref(reply);
    }
    g_object_unref(call->resolve);
    g_object_unref(call->reject);
    delete call;
}

void post(JSCValue* command, JSCValue* args, JSCValue* text, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    auto* call = new PendingCall {JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    char* name = jsc_value_to_string(command);
    // The same fields as the shell's message; the document id, the
    // opaque-origin flag, the domain and the (empty) lists of ancestors and
    // sharers are constants here because nothing reads them.
    GVariantBuilder ancestors;
    g_variant_builder_init(&ancestors, G_VARIANT_TYPE_STRING_ARRAY);
    GVariantBuilder sharers;
    g_variant_builder_init(&sharers, G_VARIANT_TYPE_STRING_ARRAY);
    GVariant* parameters = g_variant_new(protocol::kInvokeSignature, name, static_cast<guint64>(1),
                                         webkit_frame_get_uri(binding->frame) ?: "", "", FALSE, &ancestors, &sharers,
                                         payload_variant(args, text));
    g_free(name);
    webkit_web_page_send_message_to_view(binding->page, webkit_user_message_new(protocol::kInvoke, parameters), nullptr,
                                         on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* binding = new Binding {WEBKIT_WEB_PAGE(g_object_ref(page)), WEBKIT_FRAME(g_object_ref(frame))};
    JSCValue* install = jsc_context_evaluate(context, velmo_floor_api_source, -1);
    JSCValue* post_function = jsc_value_new_function(context, nullptr, G_CALLBACK(post), binding, free_binding,
                                                     G_TYPE_NONE, 5, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                                     JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* installed = jsc_value_function_call(install, JSC_TYPE_VALUE, post_function, G_TYPE_NONE);
    g_clear_object(&installed);
    g_clear_object(&post_function);
    g_clear_object(&install);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*)
{
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
