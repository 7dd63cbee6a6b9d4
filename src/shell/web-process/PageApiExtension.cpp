// The web-process side of the invoke transport. It gives every document the
// page API and sends each call to the UI process together with who the
// calling document is, which only the document itself can tell (see
// DocumentBinding.h). It also listens, for every document, for the history
// keys that the UI process cannot hear of (HistoryKeys.h).

#include "base/GObjectRef.h"

#include "shell/transport/TransportProtocol.h"
#include "shell/web-process/BoundOrigins.h"
#include "shell/web-process/CommandName.h"
#include "shell/web-process/DocumentBinding.h"
#include "shell/web-process/HistoryKeys.h"
#include "shell/web-process/LocalFilesCopy.h"
#include "shell/web-process/PayloadVariant.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

extern "C" const char velmo_page_api_source[];

namespace velmo::shell::web_process {
namespace {

using BindingPtr = std::shared_ptr<DocumentBinding>;

constexpr char kNoLongerShown[] = "the calling document is no longer shown";
constexpr char kNotJson[] = "arguments are not JSON";

// One call waiting for the UI process's answer. Owned by the call's place in
// its CallQueue, then by the message's callback, until the answer comes (an
// error at the latest once the page is gone).
class PendingCall {
public:
    PendingCall(JSCValue* resolve, JSCValue* reject)
        : m_resolve(GObjectRef<JSCValue>::retain(resolve)), m_reject(GObjectRef<JSCValue>::retain(reject))
    {
    }

    void settle(bool ok, const char* json)
    {
        JSCContext* script_context = jsc_value_get_context(m_resolve.get());
        g_autoptr(JSCValue) value = jsc_value_new_from_json(script_context, json);
        if (!value)
            value = jsc_value_new_string(script_context, json);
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

// The answer of the UI process to a kInvoke or kMayInvoke message, already
// checked for its shape: (resolved?, JSON text), or an error text.
struct Reply {
    bool came; // else text says why not
    bool ok;
    std::string text; // the JSON text of the answer, or the error
};

Reply reply_of(GObject* source, GAsyncResult* result)
{
    g_autoptr(GError) error = nullptr;
    auto message = GObjectRef<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
    if (!message)
        return {false, false, error ? error->message : "the shell did not answer"};
    GVariant* parameters = webkit_user_message_get_parameters(message.get());
    if (!protocol::has_shape(parameters, protocol::kReplySignature))
        return {false, false, "malformed reply from the shell"};
    // Typed getters: a format string would be parsed anew at every answer.
    g_autoptr(GVariant) ok = g_variant_get_child_value(parameters, 0);
    g_autoptr(GVariant) json = g_variant_get_child_value(parameters, 1);
    return {true, g_variant_get_boolean(ok) != FALSE, g_variant_get_string(json, nullptr)};
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    Reply reply = reply_of(source, result);
    if (reply.came)
        call->settle(reply.ok, reply.text.c_str());
    else
        call->reject_with_text(reply.text);
}

// One call on its way out, with everything its message will say.
struct OutgoingCall {
    std::uint64_t number;
    std::string name;
    VariantRef caller; // protocol::kCallerSignature, as it was when the call was made
    // A JSON text is made into the message's only when the call goes, so
    // that a refused one is never copied; a string cannot change meanwhile.
    // Bytes are taken at the call: the page may fill its buffer again for
    // the next call before this one goes.
    GObjectRef<JSCValue> text;
    VariantRef taken;
    std::unique_ptr<PendingCall> call;
    bool cleared; // may be sent: small, or the shell said it may be made
    // Its arguments have no JSON text: it is never sent, only asked about,
    // and then rejected in its turn.
    bool not_json;
};

// The calls made through one document's page API, in the order it made
// them. A call with a large payload first asks the shell whether it may be
// made, and is sent only on its yes, so that a refused one never carries its
// payload to the UI process; the calls after it wait behind it, so that the
// shell still gets them in order. A call whose arguments are not JSON asks
// too, since only the shell knows whether its name is refused to this
// caller: it is refused as any other call, or else told that its arguments
// cannot be sent. The shell stays the one that decides: it
// judges the real call again. Its yes is remembered per command while the
// document says the same of itself (until it changes its domain), so that a
// stream of large calls asks once.
//
// Owned by the document's page API (DocumentApi) and by each question on its
// way; a call it holds (with the page's promise and its JSON text) waits only
// for the shell's answer to the question before it, which always comes, an
// error at the latest once the page is gone.
class CallQueue : public std::enable_shared_from_this<CallQueue> {
public:
    explicit CallQueue(WebKitWebPage* page) { g_weak_ref_init(&m_page, page); }
    ~CallQueue() { g_weak_ref_clear(&m_page); }
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // caller: who makes the call, from DocumentBinding::caller(). args: the
    // page's argument; text: the JSON text the page API made of it, if any,
    // or null when it could make none. Which of them crosses, and its size,
    // is read from them.
    void add(std::string name, GVariant* caller, bool opaque_origin, JSCValue* args, JSCValue* text_value,
             std::unique_ptr<PendingCall> call)
    {
        // A document of an opaque origin is refused every command: its
        // payload, maybe huge, need not cross at all.
        const bool bytes = !opaque_origin && is_bytes(args);
        const bool not_json = !is_bytes(args) && jsc_value_is_null(text_value);
        const bool has_text = !opaque_origin && !bytes && jsc_value_is_string(text_value);
        const gsize size = bytes ? bytes_size(args) : has_text ? text_length(text_value) : 0;
        const bool ask = (not_json || size > protocol::kAskAbove) && !said_yes(caller, name);
        GObjectRef<JSCValue> text;
        VariantRef taken;
        if (has_text)
            text = GObjectRef<JSCValue>::retain(text_value);
        else
            taken = VariantRef::sink(bytes ? bytes_variant(args) : empty_object_variant());
        m_calls.push_back({++m_last_number, std::move(name), VariantRef::retain(caller), std::move(text),
                           std::move(taken), std::move(call), !ask, not_json});
        if (ask)
            send_question(m_calls.back());
        send_cleared();
    }

private:
    struct Question {
        std::shared_ptr<CallQueue> queue;
        std::uint64_t number;
    };

    // The message's parameters: the fields a call and the question about it
    // share, then the payload of a call. A tuple of ready values, with no
    // format string or builder to check on the way.
    static GVariant* parameters(const OutgoingCall& call, GVariant* payload = nullptr)
    {
        GVariant* fields[] = {g_variant_new_string(call.name.c_str()), call.caller.get(),
                              payload ? g_variant_new_variant(payload) : nullptr};
        return g_variant_new_tuple(fields, payload ? 3 : 2);
    }

    bool said_yes(GVariant* caller, const std::string& name) const
    {
        return caller == m_yes_caller.get() && m_allowed_large.contains(name);
    }

    void remember_yes(const OutgoingCall& call)
    {
        // The binding makes a new caller whenever the document says
        // something new of itself; yeses given to what it said before go.
        if (call.caller.get() != m_yes_caller.get()) {
            m_allowed_large.clear();
            m_yes_caller = VariantRef::retain(call.caller.get());
        }
        m_allowed_large.insert(call.name);
    }

    void send_question(const OutgoingCall& call)
    {
        auto page = GObjectRef<WebKitWebPage>::adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&m_page)));
        if (!page)
            return; // send_cleared() refuses it with the others
        webkit_web_page_send_message_to_view(page.get(),
                                             webkit_user_message_new(protocol::kMayInvoke, parameters(call)), nullptr,
                                             on_answer, new Question {shared_from_this(), call.number});
    }

    static void on_answer(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        question->queue->answered(question->number, reply_of(source, result));
    }

    void answered(std::uint64_t number, const Reply& reply)
    {
        auto found = std::ranges::find(m_calls, number, &OutgoingCall::number);
        if (found == m_calls.end())
            return;
        if (reply.came && reply.ok) {
            found->cleared = true;
            remember_yes(*found);
        } else {
            auto call = std::move(found->call);
            m_calls.erase(found);
            if (reply.came)
                call->settle(false, reply.text.c_str());
            else
                call->reject_with_text(reply.text);
        }
        send_cleared();
    }

    // Sends the calls at the front that may go, up to the first still waiting.
    void send_cleared()
    {
        auto page = GObjectRef<WebKitWebPage>::adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&m_page)));
        while (!m_calls.empty() && (m_calls.front().cleared || !page)) {
            OutgoingCall call = std::move(m_calls.front());
            m_calls.pop_front();
            if (!page) {
                call.call->reject_with_text(kNoLongerShown);
                continue;
            }
            if (call.not_json) {
                call.call->reject_with_text(kNotJson);
                continue;
            }
            GVariant* payload = call.text ? text_variant(call.text.get()) : call.taken.get();
            webkit_web_page_send_message_to_view(page.get(),
                                                 webkit_user_message_new(protocol::kInvoke, parameters(call, payload)),
                                                 nullptr, on_reply, call.call.release());
        }
    }

    GWeakRef m_page;
    std::deque<OutgoingCall> m_calls;
    std::uint64_t m_last_number = 0;
    std::unordered_set<std::string> m_allowed_large; // the yeses given to m_yes_caller
    VariantRef m_yes_caller;
};

// So that the shell forgets the listeners of a document that is gone. Sent
// before anything of the frame's next document, on the same channel.
void tell_document_gone(WebKitWebPage* page, std::uint64_t document_id)
{
    GVariant* parameters = g_variant_new(protocol::kDocumentGoneSignature, static_cast<guint64>(document_id));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(protocol::kDocumentGone, parameters), nullptr,
                                         nullptr, nullptr);
}

void on_change_judged(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<std::weak_ptr<DocumentBinding>> judged(static_cast<std::weak_ptr<DocumentBinding>*>(data));
    const Reply reply = reply_of(source, result);
    if (auto binding = judged->lock())
        binding->judged(reply.came && reply.ok);
}

// Once a document that has called says something new of itself, the shell
// judges its listening anew; its events wait for the answer. One that now
// says too much to be sent may call nothing, nor listen.
void tell_change(const BindingPtr& binding)
{
    if (!binding->change_untold())
        return;
    GVariant* caller = binding->caller();
    binding->told();
    WebKitWebPage* page = binding->page();
    if (!caller || !page)
        return; // no longer shown: its listeners go with it
    binding->hold_events();
    if (binding->oversized()) {
        binding->judged(false);
        tell_document_gone(page, binding->id());
        return;
    }
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(protocol::kCallerChanged, g_variant_new_tuple(&caller, 1)), nullptr,
        on_change_judged, new std::weak_ptr<DocumentBinding>(binding));
}

// What the page API of one document posts through. Owned by its post
// function, so it lasts as long as the document's realm; the binding lets
// go of the document itself as soon as the document goes (revoke()).
struct DocumentApi {
    BindingPtr binding;
    std::shared_ptr<CallQueue> queue;
    GObjectRef<WebKitScriptWorld> shell_world; // where a DataView is read
};

// post(command, args, JSON text of args, resolve, reject), called by the
// page API once the page's own script for the call has run.
void post(JSCValue* command, JSCValue* args, JSCValue* text, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    const DocumentApi& api = *static_cast<DocumentApi*>(data);
    auto call = std::make_unique<PendingCall>(resolve, reject);

    GVariant* caller = api.binding->caller();
    if (!caller) {
        call->reject_with_text(kNoLongerShown);
        return;
    }
    // A domain that changed unseen by the setter shows first here.
    tell_change(api.binding);

    g_autofree char* name_json = jsc_value_is_string(command) ? jsc_value_to_json(command, 0) : nullptr;
    const auto name = name_json ? sendable_name(name_json) : std::nullopt;
    if (!name || api.binding->oversized()) {
        call->reject_name(name_json ? name_json : "\"\"");
        return;
    }
    // A DataView the page API made no text of crosses as the bytes it views.
    GObjectRef<JSCValue> view_bytes;
    if (WebKitFrame* frame = api.binding->frame(); frame && jsc_value_is_undefined(text)) {
        g_autoptr(JSCContext) shell_world = webkit_frame_get_js_context_for_script_world(frame, api.shell_world.get());
        view_bytes = GObjectRef<JSCValue>::adopt(data_view_bytes(shell_world, args));
    }
    api.queue->add(std::string(*name), caller, api.binding->opaque_origin(), view_bytes ? view_bytes.get() : args, text,
                   std::move(call));
}

void free_api(gpointer data)
{
    delete static_cast<DocumentApi*>(data);
}

class PageApiExtension;

// What a callback of the engine needs to find a record again, if the
// extension is still there (the process may be ending).
struct RecordRef {
    std::weak_ptr<PageApiExtension> extension;
    std::uint64_t id; // of a frame, or of a document
};

void free_record_ref(gpointer data)
{
    delete static_cast<RecordRef*>(data);
}

// The extension: the shell's script world and the bindings of the documents
// of this web process. One lives as long as the process's WebKitWebExtension.
//
// It ends the life of each document's records (the binding's hold on the
// document, its entries here, the UI's listeners of it) when the document
// goes, in whichever way:
// - its frame shows another document (bind());
// - its frame is destroyed: removed from its page, or the page closed
//   (frame_gone(), told by a weak reference to the frame);
// - it was hidden (pagehide) and its frame shows it no more, as when the
//   next document runs no script and so is never bound (forget_if_hidden());
// - it can no longer be looked at when every document is (observe_all()).
// A lost web process takes everything with it; the UI forgets that
// window's listeners itself.
class PageApiExtension : public std::enable_shared_from_this<PageApiExtension> {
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

    static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                         gpointer self)
    {
        static_cast<PageApiExtension*>(self)->bind(world, page, frame);
    }

    static gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer self)
    {
        if (std::strcmp(webkit_user_message_get_name(message), protocol::kEvent) != 0)
            return FALSE;
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (protocol::has_shape(parameters, protocol::kEventSignature))
            static_cast<PageApiExtension*>(self)->deliver_event(parameters);
        return TRUE;
    }

    void bind(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame)
    {
        const auto frame_id = webkit_frame_get_id(frame);
        if (auto previous = m_by_frame.find(frame_id); previous != m_by_frame.end())
            forget(BindingPtr(previous->second));
        watch_frame(frame, frame_id);
        listen_for_history_keys(page, frame, m_world.get());

        auto binding = std::make_shared<DocumentBinding>(page, frame, m_world.get(), ++m_last_document_id, m_origins);
        // Installed even in a window the binding cannot be tied to (whose
        // calls are then refused), so that no window keeps the engine's
        // own document.domain setter.
        const bool attached = binding->attach();
        if (attached)
            origin_bound(binding->origin());
        g_autoptr(JSCContext) script_context = webkit_frame_get_js_context_for_script_world(frame, world);
        g_autoptr(JSCValue) install = jsc_context_evaluate_with_source_uri(script_context, velmo_page_api_source, -1,
                                                                           "velmo-shell:page-api.js", 1);
        g_autoptr(JSCValue) post_function = jsc_value_new_function(
            script_context, nullptr, G_CALLBACK(post),
            new DocumentApi {binding, std::make_shared<CallQueue>(page),
                             GObjectRef<WebKitScriptWorld>::retain(m_world.get())},
            free_api, G_TYPE_NONE, 5, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
        g_autoptr(JSCValue) note_function = jsc_value_new_function(script_context, nullptr, G_CALLBACK(on_domain_set),
                                                                   this, nullptr, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
        g_autoptr(JSCValue) dispatch = install && jsc_value_is_function(install)
            ? jsc_value_function_call(install, JSC_TYPE_VALUE, post_function, JSC_TYPE_VALUE, note_function,
                                      G_TYPE_NONE)
            : nullptr;
        if (!dispatch || !jsc_value_is_function(dispatch)) {
            g_warning("the page API could not be installed in %s", webkit_frame_get_uri(frame));
            return;
        }
        if (!attached) {
            g_warning("the page API could not be tied to the document of %s", webkit_frame_get_uri(frame));
            return;
        }
        binding->set_dispatch(dispatch);
        watch_for_pagehide(frame, binding->id());
        m_by_frame[frame_id] = binding;
        m_by_document[binding->id()] = binding;
    }

    // Ends what the shell keeps of a document that is gone.
    void forget(const BindingPtr& binding)
    {
        binding->revoke();
        std::erase_if(m_by_frame, [&](const auto& entry) { return entry.second == binding; });
        m_by_document.erase(binding->id());
        // Its listeners go too, or a page that adds and removes frames would
        // have the shell keep theirs, and send them every event, for good.
        if (WebKitWebPage* page = binding->page())
            tell_document_gone(page, binding->id());
    }

    void watch_frame(WebKitFrame* frame, std::uint64_t frame_id)
    {
        if (!m_watched_frames.insert(frame_id).second)
            return;
        g_object_weak_ref(G_OBJECT(frame), on_frame_gone, new RecordRef {weak_from_this(), frame_id});
    }

    static void on_frame_gone(gpointer data, GObject*)
    {
        std::unique_ptr<RecordRef> gone(static_cast<RecordRef*>(data));
        if (auto self = gone->extension.lock())
            self->frame_gone(gone->id);
    }

    void frame_gone(std::uint64_t frame_id)
    {
        m_watched_frames.erase(frame_id);
        if (auto binding = m_by_frame.find(frame_id); binding != m_by_frame.end())
            forget(BindingPtr(binding->second));
    }

    // A hidden document may not be followed by one that is ever bound: the
    // next one's window object is not cleared where scripts may not run.
    // Registered in the shell's world before any script of the page, on
    // the capture path, so that no listener of the page can stop it.
    void watch_for_pagehide(WebKitFrame* frame, std::uint64_t document_id)
    {
        g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, m_world.get());
        g_autoptr(JSCValue) global = context ? jsc_context_get_global_object(context) : nullptr;
        if (!global)
            return;
        g_autoptr(JSCValue) listener = jsc_value_new_function(context, nullptr, G_CALLBACK(on_pagehide),
                                                              new RecordRef {weak_from_this(), document_id},
                                                              free_record_ref, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
        g_autoptr(JSCValue) added = jsc_value_object_invoke_method(global, "addEventListener", G_TYPE_STRING,
                                                                   "pagehide", JSC_TYPE_VALUE, listener, G_TYPE_BOOLEAN,
                                                                   TRUE, G_TYPE_NONE);
    }

    static void on_pagehide(JSCValue*, gpointer data)
    {
        // Its own handlers may still call as it leaves, and the next
        // document comes only after them: look once they have all run.
        const auto& hidden = *static_cast<RecordRef*>(data);
        g_idle_add_full(G_PRIORITY_DEFAULT, forget_if_hidden, new RecordRef(hidden), free_record_ref);
    }

    static gboolean forget_if_hidden(gpointer data)
    {
        const auto& hidden = *static_cast<RecordRef*>(data);
        auto self = hidden.extension.lock();
        if (!self)
            return G_SOURCE_REMOVE;
        if (auto binding = self->m_by_document.find(hidden.id);
            binding != self->m_by_document.end() && !binding->second->shown())
            self->forget(BindingPtr(binding->second));
        return G_SOURCE_REMOVE;
    }

    // A document of an origin this process has not bound before may join,
    // unseen, a document that set its domain.
    void origin_bound(const std::string& origin)
    {
        if (!m_origins->add(origin))
            return;
        for (const auto& binding : shown_bindings()) {
            if (binding->origin_bound(origin))
                tell_change(binding);
        }
    }

    // Some document of this process has just set its document.domain, to
    // `target` (a document, or null when the setting failed): no call of
    // the page API may have seen it.
    static void on_domain_set(JSCValue* target, gpointer self)
    {
        static_cast<PageApiExtension*>(self)->observe_all(target);
    }

    void observe_all(JSCValue* target)
    {
        // The setter may be another window's, applied to any document it
        // can reach, and a window's first, empty document shares its origin
        // with the one that made it: every document may have changed.
        std::vector<std::pair<BindingPtr, DocumentView>> shown;
        std::vector<BindingPtr> gone;
        for (const auto& binding : shown_bindings()) {
            if (binding->is_document(target))
                binding->domain_was_set();
            if (auto view = binding->observe())
                shown.emplace_back(binding, std::move(*view));
            else
                gone.push_back(binding);
        }
        for (const auto& binding : gone)
            forget(binding);
        // Scripting each other goes both ways, and two origins script each
        // other only once both have set their domain.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                auto& [one, one_view] = shown[i];
                auto& [other, other_view] = shown[j];
                if (one_view.origin != other_view.origin && may_script(one_view, other_view)) {
                    one->domain_was_set();
                    other->domain_was_set();
                    one->add_sharer(other_view.origin);
                    other->add_sharer(one_view.origin);
                }
            }
        }
        for (const auto& [binding, view] : shown)
            tell_change(binding);
    }

    // A copy to go through while page script runs, which may remove frames
    // and so have bindings forgotten.
    std::vector<BindingPtr> shown_bindings() const
    {
        std::vector<BindingPtr> bindings;
        bindings.reserve(m_by_document.size());
        for (const auto& [id, binding] : m_by_document)
            bindings.push_back(binding);
        return bindings;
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
            // Its own: a listener may have the binding forgotten meanwhile.
            if (auto found = m_by_document.find(ids[i]); found != m_by_document.end())
                BindingPtr(found->second)->deliver(event, json);
        }
    }

    protocol::KeptShapes m_shapes;
    GObjectRef<WebKitScriptWorld> m_world;
    gulong m_cleared_handler = 0;
    // Frame id -> the binding of the document it shows now; document id ->
    // binding, for events. Both hold only documents that are shown.
    std::unordered_map<std::uint64_t, BindingPtr> m_by_frame;
    std::unordered_map<std::uint64_t, BindingPtr> m_by_document;
    std::unordered_set<std::uint64_t> m_watched_frames; // each has a weak reference to tell of its end
    std::shared_ptr<BoundOrigins> m_origins = std::make_shared<BoundOrigins>();
    std::uint64_t m_last_document_id = 0;
};

} // namespace
} // namespace velmo::shell::web_process

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* start)
{
    using velmo::shell::web_process::PageApiExtension;
    namespace protocol = velmo::shell::protocol;
    // First, before the media framework, the graphics driver or the font
    // library look for their caches: the one directory of the user's cache
    // that the sandbox lets in.
    auto* data = const_cast<GVariant*>(start);
    if (protocol::has_shape(data, protocol::kExtensionStartSignature)) {
        const char* cache = nullptr;
        g_variant_get(data, "(&s)", &cache);
        g_setenv("XDG_CACHE_HOME", cache, TRUE);
    }
    velmo::shell::web_process::request_local_files(extension);
    // Owned by the engine's extension object, which lives as long as the
    // process; the engine's callbacks about frames and documents hold it
    // weakly.
    g_object_set_data_full(G_OBJECT(extension), "velmo-page-api",
                           new std::shared_ptr<PageApiExtension>(std::make_shared<PageApiExtension>(extension)),
                           [](gpointer self) { delete static_cast<std::shared_ptr<PageApiExtension>*>(self); });
}
