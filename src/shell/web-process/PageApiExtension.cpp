// The web-process side of the invoke transport. It gives every document the
// page API and sends each call to the UI process together with who the
// calling document is, which only the document itself can tell (see
// DocumentBinding.h).

#include "CommandName.h"
#include "DocumentBinding.h"
#include "GObjectRef.h"
#include "PayloadVariant.h"
#include "TransportProtocol.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

extern "C" const char velmo_page_api_source[];

namespace velmo::shell::web_process {
namespace {

using BindingPtr = std::shared_ptr<DocumentBinding>;

constexpr char kNoLongerShown[] = "the calling document is no longer shown";

// One call waiting for the UI process's answer.
class PendingCall {
public:
    PendingCall(JSCValue* resolve, JSCValue* reject)
        : m_resolve(GObjectRef<JSCValue>::retain(resolve)), m_reject(GObjectRef<JSCValue>::retain(reject))
    {
    }

    void settle(bool ok, const char* json)
    {
        JSCContext* context = jsc_value_get_context(m_resolve.get());
        g_autoptr(JSCValue) value = jsc_value_new_from_json(context, json);
        if (!value)
            value = jsc_value_new_string(context, json);
        call(ok ? m_resolve.get() : m_reject.get(), value);
    }

    void reject_with_text(std::string_view text)
    {
        g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
        g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(jsc_value_get_context(m_reject.get()), bytes);
        call(m_reject.get(), value);
    }

    // The refusal of a name that cannot cross intact, with the name exactly
    // as the page wrote it: spliced in as JSON, lone surrogates and all.
    void reject_name(std::string_view name_json)
    {
        std::string inner(name_json.size() >= 2 ? name_json.substr(1, name_json.size() - 2) : std::string_view());
        std::string text = "\"Command " + inner + " not allowed by ACL\"";
        g_autoptr(JSCValue) value = jsc_value_new_from_json(jsc_value_get_context(m_reject.get()), text.c_str());
        if (!value) {
            reject_with_text("Command not allowed by ACL");
            return;
        }
        call(m_reject.get(), value);
    }

private:
    static void call(JSCValue* function, JSCValue* argument)
    {
        g_autoptr(JSCValue) result = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
    }

    GObjectRef<JSCValue> m_resolve;
    GObjectRef<JSCValue> m_reject;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    g_autoptr(GError) error = nullptr;
    auto reply = GObjectRef<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
    if (!reply) {
        call->reject_with_text(error ? error->message : "the shell did not answer");
        return;
    }
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kReplySignature))) {
        gboolean ok = FALSE;
        const char* json = nullptr;
        g_variant_get(parameters, "(b&s)", &ok, &json);
        call->settle(ok, json);
    } else {
        call->reject_with_text("malformed reply from the shell");
    }
}

// The command name as UTF-8; exact once name_survives_the_trip() said so.
std::string command_name(JSCValue* command)
{
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(command);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", data ? size : 0);
}

// post(command, payload, resolve, reject), called by the page API.
void post(JSCValue* command, JSCValue* payload, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    const BindingPtr& binding = *static_cast<BindingPtr*>(data);
    auto call = std::make_unique<PendingCall>(resolve, reject);

    const DocumentIdentity* identity = binding->identity();
    WebKitWebPage* page = binding->page();
    if (!identity || !page) {
        call->reject_with_text(kNoLongerShown);
        return;
    }

    g_autofree char* name_json = jsc_value_is_string(command) ? jsc_value_to_json(command, 0) : nullptr;
    if (!name_json || !name_survives_the_trip(name_json)) {
        call->reject_name(name_json ? name_json : "\"\"");
        return;
    }
    const std::string name = command_name(command);

    GVariantBuilder ancestors;
    g_variant_builder_init(&ancestors, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& origin : identity->ancestor_origins)
        g_variant_builder_add(&ancestors, "s", origin.c_str());
    // The shell refuses a document of an opaque origin every command; its
    // payload, maybe huge, need not cross at all.
    GVariant* boxed = identity->opaque_origin ? g_variant_new_string("{}") : payload_variant(payload);
    GVariant* parameters = g_variant_new(protocol::kInvokeSignature, name.c_str(), identity->address.c_str(),
                                         static_cast<guint64>(binding->id()), identity->opaque_origin, &ancestors,
                                         boxed);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(protocol::kInvoke, parameters), nullptr, on_reply,
                                         call.release());
}

void free_binding(gpointer data)
{
    delete static_cast<BindingPtr*>(data);
}

// The extension: the shell's script world and the bindings of the documents
// of this web process. One lives as long as the process's WebKitWebExtension.
class PageApiExtension {
public:
    explicit PageApiExtension(WebKitWebExtension* extension)
        : m_world(GObjectRef<WebKitScriptWorld>::adopt(webkit_script_world_new()))
    {
        g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), this);
        m_cleared_handler = g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                                             G_CALLBACK(on_window_object_cleared), this);
    }
    ~PageApiExtension() { g_signal_handler_disconnect(webkit_script_world_get_default(), m_cleared_handler); }
    PageApiExtension(const PageApiExtension&) = delete;
    PageApiExtension& operator=(const PageApiExtension&) = delete;

private:
    static void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer self)
    {
        g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), self);
    }

    static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer self)
    {
        static_cast<PageApiExtension*>(self)->bind(world, page, frame);
    }

    static gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer self)
    {
        if (std::strcmp(webkit_user_message_get_name(message), protocol::kEvent) != 0)
            return FALSE;
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kEventSignature)))
            static_cast<PageApiExtension*>(self)->deliver_event(parameters);
        return TRUE;
    }

    void bind(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame)
    {
        const auto frame_id = webkit_frame_get_id(frame);
        if (auto previous = m_by_frame.find(frame_id); previous != m_by_frame.end()) {
            previous->second->revoke();
            tell_document_gone(page, previous->second->id());
        }
        forget_dead_bindings();

        auto binding = std::make_shared<DocumentBinding>(page, frame, m_world.get(), ++m_last_document_id);
        if (!binding->attach()) {
            g_warning("the page API could not be tied to the document of %s", webkit_frame_get_uri(frame));
            return;
        }
        g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
        g_autoptr(JSCValue) install = jsc_context_evaluate_with_source_uri(context, velmo_page_api_source, -1,
                                                                           "velmo-shell:page-api.js", 1);
        g_autoptr(JSCValue) post_function = jsc_value_new_function(
            context, nullptr, G_CALLBACK(post), new BindingPtr(binding), free_binding, G_TYPE_NONE, 4, JSC_TYPE_VALUE,
            JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
        g_autoptr(JSCValue) dispatch = install && jsc_value_is_function(install)
            ? jsc_value_function_call(install, JSC_TYPE_VALUE, post_function, G_TYPE_NONE)
            : nullptr;
        if (!dispatch || !jsc_value_is_function(dispatch)) {
            g_warning("the page API could not be installed in %s", webkit_frame_get_uri(frame));
            return;
        }
        binding->set_dispatch(dispatch);
        m_by_frame[frame_id] = binding;
        m_by_document[binding->id()] = binding;
    }

    void forget_dead_bindings()
    {
        for (auto* map : {&m_by_frame, &m_by_document})
            std::erase_if(*map, [](const auto& entry) { return entry.second->revoked() || !entry.second->frame(); });
    }

    // So that the shell forgets the listeners of a document nobody can reach
    // any more. Sent before anything of the new document, on the same channel.
    static void tell_document_gone(WebKitWebPage* page, std::uint64_t document_id)
    {
        GVariant* parameters = g_variant_new(protocol::kDocumentGoneSignature, static_cast<guint64>(document_id));
        webkit_web_page_send_message_to_view(page, webkit_user_message_new(protocol::kDocumentGone, parameters),
                                             nullptr, nullptr, nullptr);
    }

    void deliver_event(GVariant* parameters)
    {
        const char* event = nullptr;
        const char* json = nullptr;
        g_autoptr(GVariant) documents = nullptr;
        g_variant_get(parameters, "(&s&s@at)", &event, &json, &documents);
        gsize count = 0;
        const auto* ids = static_cast<const guint64*>(g_variant_get_fixed_array(documents, &count, sizeof(guint64)));
        for (gsize i = 0; i < count; ++i) {
            auto found = m_by_document.find(ids[i]);
            if (found == m_by_document.end() || found->second->revoked() || !found->second->dispatch())
                continue;
            g_autoptr(JSCValue) result = jsc_value_function_call(found->second->dispatch(), G_TYPE_STRING, event,
                                                                 G_TYPE_STRING, json, G_TYPE_NONE);
        }
    }

    GObjectRef<WebKitScriptWorld> m_world;
    gulong m_cleared_handler = 0;
    // Frame id -> the binding of the document it shows now; document id ->
    // binding, for events.
    std::unordered_map<std::uint64_t, BindingPtr> m_by_frame;
    std::unordered_map<std::uint64_t, BindingPtr> m_by_document;
    std::uint64_t m_last_document_id = 0;
};

} // namespace
} // namespace velmo::shell::web_process

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    using velmo::shell::web_process::PageApiExtension;
    // Owned by the engine's extension object, which lives as long as the process.
    g_object_set_data_full(G_OBJECT(extension), "velmo-page-api", new PageApiExtension(extension),
                           [](gpointer self) { delete static_cast<PageApiExtension*>(self); });
}
