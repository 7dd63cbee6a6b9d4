// The web-process side of the invoke transport. It gives every document the
// page API and sends each call to the UI process together with the calling
// document's own address, which only the engine can tell.

#include "DocumentBinding.h"
#include "PayloadVariant.h"
#include "TransportProtocol.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern "C" const char velmo_page_api_source[];

namespace velmo::shell::web_process {
namespace {

using BindingPtr = std::shared_ptr<DocumentBinding>;

// Frame id -> the binding of the document it shows now. Web extensions live
// in the web process for its whole life, so this is process-wide.
std::unordered_map<std::uint64_t, BindingPtr>& bindings_by_frame()
{
    static std::unordered_map<std::uint64_t, BindingPtr> bindings;
    return bindings;
}

std::unordered_map<std::uint64_t, BindingPtr>& bindings_by_document()
{
    static std::unordered_map<std::uint64_t, BindingPtr> bindings;
    return bindings;
}

std::uint64_t next_document_id()
{
    static std::uint64_t last = 0;
    return ++last;
}

// One call waiting for the UI process's answer.
struct PendingCall {
    PendingCall(JSCValue* on_resolve, JSCValue* on_reject)
        : resolve(JSC_VALUE(g_object_ref(on_resolve))), reject(JSC_VALUE(g_object_ref(on_reject)))
    {
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    JSCValue* resolve;
    JSCValue* reject;

    ~PendingCall()
    {
        g_object_unref(resolve);
        g_object_unref(reject);
    }

    void settle(bool ok, const char* json)
    {
        JSCContext* context = jsc_value_get_context(resolve);
        JSCValue* value = jsc_value_new_from_json(context, json);
        if (!value)
            value = jsc_value_new_string(context, json);
        JSCValue* result = jsc_value_function_call(ok ? resolve : reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
        g_clear_object(&result);
        g_object_unref(value);
    }

    void settle_with_text(std::string_view text)
    {
        JSCContext* context = jsc_value_get_context(reject);
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
        JSCValue* result = jsc_value_function_call(reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
        g_clear_object(&result);
        g_object_unref(value);
    }
};

// The command name exactly as the page wrote it, NUL characters included.
std::string command_name(JSCValue* command)
{
    GBytes* bytes = jsc_value_to_string_as_bytes(command);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string name(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return name;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        call->settle_with_text(error ? error->message : "the shell did not answer");
        g_clear_error(&error);
        return;
    }
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kReplySignature))) {
        gboolean ok = FALSE;
        const char* json = nullptr;
        g_variant_get(parameters, "(b&s)", &ok, &json);
        call->settle(ok, json);
    } else {
        call->settle_with_text("malformed reply from the shell");
    }
    g_object_unref(reply);
}

// post(command, payload, resolve, reject), called by the page API.
void post(JSCValue* command, JSCValue* payload, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    const BindingPtr& binding = *static_cast<BindingPtr*>(data);
    auto call = std::make_unique<PendingCall>(resolve, reject);

    WebKitWebPage* page = binding->page();
    WebKitFrame* frame = binding->frame();
    if (binding->revoked() || !page || !frame) {
        call->settle_with_text("the calling document is no longer shown");
        return;
    }

    const std::string name = command_name(command);
    if (name.find('\0') != std::string::npos) {
        // The message carries the name as a C string, which would end at the
        // NUL and turn "tts_stop\0x" into "tts_stop". No granted name holds
        // a NUL, so refuse it here, in the words the access check uses.
        call->settle_with_text("Command " + name + " not allowed by ACL");
        return;
    }
    GVariant* parameters = g_variant_new(protocol::kInvokeSignature, name.c_str(), webkit_frame_get_uri(frame) ?: "",
                                         static_cast<guint64>(binding->id()), webkit_frame_is_main_frame(frame),
                                         binding->has_opaque_origin(), payload_variant(payload));
    WebKitUserMessage* message = webkit_user_message_new(protocol::kInvoke, parameters);
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call.release());
}

void free_binding(gpointer data)
{
    delete static_cast<BindingPtr*>(data);
}

void forget_dead_bindings()
{
    for (auto* map : {&bindings_by_frame(), &bindings_by_document()})
        std::erase_if(*map, [](const auto& entry) { return entry.second->revoked() || !entry.second->frame(); });
}

// So that the shell forgets the listeners of a document nobody can reach any
// more. Sent before anything of the new document, on the same channel.
void tell_document_gone(WebKitWebPage* page, std::uint64_t document_id)
{
    GVariant* parameters = g_variant_new(protocol::kDocumentGoneSignature, static_cast<guint64>(document_id));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(protocol::kDocumentGone, parameters), nullptr,
                                         nullptr, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    auto frame_id = webkit_frame_get_id(frame);
    if (auto previous = bindings_by_frame().find(frame_id); previous != bindings_by_frame().end()) {
        previous->second->revoke();
        tell_document_gone(page, previous->second->id());
    }
    forget_dead_bindings();

    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto binding = std::make_shared<DocumentBinding>(page, frame, next_document_id());

    JSCValue* install = jsc_context_evaluate_with_source_uri(context, velmo_page_api_source, -1, "velmo-shell:page-api.js", 1);
    JSCValue* post_function = jsc_value_new_function(context, nullptr, G_CALLBACK(post), new BindingPtr(binding), free_binding,
                                                     G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* dispatch = install && jsc_value_is_function(install)
        ? jsc_value_function_call(install, JSC_TYPE_VALUE, post_function, G_TYPE_NONE)
        : nullptr;
    if (dispatch && jsc_value_is_function(dispatch)) {
        binding->set_dispatch(dispatch);
        bindings_by_frame()[frame_id] = binding;
        bindings_by_document()[binding->id()] = binding;
    } else {
        g_warning("the page API could not be installed in %s", webkit_frame_get_uri(frame));
    }
    g_clear_object(&dispatch);
    g_clear_object(&post_function);
    g_clear_object(&install);
    g_object_unref(context);
}

void deliver_event(GVariant* parameters)
{
    const char* event = nullptr;
    const char* json = nullptr;
    GVariantIter* documents = nullptr;
    g_variant_get(parameters, "(&s&sat)", &event, &json, &documents);
    guint64 id = 0;
    while (g_variant_iter_next(documents, "t", &id)) {
        auto found = bindings_by_document().find(id);
        if (found == bindings_by_document().end() || found->second->revoked() || !found->second->dispatch())
            continue;
        JSCValue* result = jsc_value_function_call(found->second->dispatch(), G_TYPE_STRING, event, G_TYPE_STRING, json, G_TYPE_NONE);
        g_clear_object(&result);
    }
    g_variant_iter_free(documents);
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    if (std::strcmp(webkit_user_message_get_name(message), protocol::kEvent) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kEventSignature)))
        deliver_event(parameters);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

} // namespace
} // namespace velmo::shell::web_process

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    using namespace velmo::shell::web_process;
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
