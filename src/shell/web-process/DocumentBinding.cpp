#include "shell/web-process/DocumentBinding.h"

#include "shell/transport/TransportProtocol.h"
#include "shell/web-process/BoundOrigins.h"

#include <algorithm>
#include <utility>

namespace velmo::shell::web_process {

namespace {

GObject* borrow(GWeakRef* ref)
{
    // The page and the frame are owned by the engine; a temporary strong
    // reference only proves they are still alive, so it is dropped at once.
    GObject* object = static_cast<GObject*>(g_weak_ref_get(ref));
    if (object)
        g_object_unref(object);
    return object;
}

std::optional<std::string> string_of(JSCValue* value)
{
    if (!value || !jsc_value_is_string(value))
        return std::nullopt;
    g_autofree char* text = jsc_value_to_string(value);
    return std::string(text ? text : "");
}

// The document the frame shows now, as the shell's world sees it, and that
// world's global object.
struct WorldView {
    GObjectRef<JSCContext> script_context;
    GObjectRef<JSCValue> global;
    GObjectRef<JSCValue> document;
};

std::optional<WorldView> view_of(WebKitFrame* frame, WebKitScriptWorld* world)
{
    auto script_context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!script_context)
        return std::nullopt;
    auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(script_context.get()));
    if (!global || !jsc_value_is_object(global.get()))
        return std::nullopt;
    auto document = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(global.get(), "document"));
    if (!document || !jsc_value_is_object(document.get()))
        return std::nullopt;
    return WorldView {std::move(script_context), std::move(global), std::move(document)};
}

std::vector<std::string> ancestor_origins(JSCValue* global)
{
    // A missing or odd list counts as one foreign ancestor: a local page
    // whose parents cannot be told is not a local page.
    const std::vector<std::string> unknown {"null"};
    g_autoptr(JSCValue) location = jsc_value_object_get_property(global, "location");
    if (!location || !jsc_value_is_object(location))
        return unknown;
    g_autoptr(JSCValue) list = jsc_value_object_get_property(location, "ancestorOrigins");
    if (!list || !jsc_value_is_object(list))
        return unknown;
    g_autoptr(JSCValue) length = jsc_value_object_get_property(list, "length");
    if (!length || !jsc_value_is_number(length))
        return unknown;
    std::vector<std::string> origins;
    const auto count = static_cast<unsigned>(jsc_value_to_int32(length));
    for (unsigned i = 0; i < count; ++i) {
        g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(list, i);
        origins.push_back(string_of(item).value_or("null"));
    }
    return origins;
}

} // namespace

DocumentBinding::DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world, std::uint64_t id,
                                 std::shared_ptr<const BoundOrigins> origins)
    : m_world(GObjectRef<WebKitScriptWorld>::retain(world)), m_id(id), m_origins(std::move(origins))
{
    g_weak_ref_init(&m_page, page);
    g_weak_ref_init(&m_frame, frame);
}

DocumentBinding::~DocumentBinding()
{
    revoke();
    g_weak_ref_clear(&m_page);
    g_weak_ref_clear(&m_frame);
}

void DocumentBinding::revoke()
{
    m_revoked = true;
    // Each of these holds the document's window, in the page's world or the
    // shell's, and the window holds the page API, which owns this binding.
    m_dispatch.reset();
    m_script_context.reset();
    m_document.reset();
    m_domain_value.reset();
    m_reaches.reset();
    m_held_events.clear();
    m_caller.reset();
}

WebKitWebPage* DocumentBinding::page() const
{
    return WEBKIT_WEB_PAGE(borrow(const_cast<GWeakRef*>(&m_page)));
}

WebKitFrame* DocumentBinding::frame() const
{
    return WEBKIT_FRAME(borrow(const_cast<GWeakRef*>(&m_frame)));
}

bool DocumentBinding::attach()
{
    WebKitFrame* frame = this->frame();
    if (!frame)
        return false;
    auto view = view_of(frame, m_world.get());
    if (!view)
        return false;
    g_autoptr(JSCValue) origin = jsc_value_object_get_property(view->global.get(), "origin");
    m_origin = string_of(origin).value_or("null");
    m_script_context = std::move(view->script_context);
    m_document = std::move(view->document);
    return true;
}

bool DocumentBinding::shown() const
{
    WebKitFrame* frame = this->frame();
    return !m_revoked && m_script_context && frame && still_shown(frame);
}

bool DocumentBinding::still_shown(WebKitFrame* frame) const
{
    // The binding's reference keeps the wrapper of its own window's context
    // alive, so the engine hands out that same wrapper for as long as the
    // frame shows that window, and another one (never at the same address)
    // once the frame shows another.
    g_autoptr(JSCContext) now = webkit_frame_get_js_context_for_script_world(frame, m_world.get());
    return now == m_script_context.get();
}

GVariant* DocumentBinding::caller()
{
    if (!shown())
        return nullptr;
    WebKitFrame* frame = this->frame();
    if (!m_identity && !read_identity(frame))
        return nullptr;
    if (!note_domain())
        return nullptr; // a document whose domain cannot be read is not one to call for
    if (!m_caller || m_caller_stale) {
        m_change_untold = m_change_untold || m_caller;
        m_caller = caller_at();
        m_caller_stale = false;
        m_oversized = g_variant_get_size(m_caller.get()) > kLongestCaller;
    }
    return m_caller.get();
}

std::optional<DocumentView> DocumentBinding::observe()
{
    if (!shown())
        return std::nullopt;
    WebKitFrame* frame = this->frame();
    // A document it cannot look at now may have lent its access unseen:
    // it calls no more.
    auto view = view_of(frame, m_world.get());
    g_autoptr(JSCValue) domain = view ? jsc_value_object_get_property(view->document.get(), "domain") : nullptr;
    auto text = string_of(domain);
    if (!text) {
        revoke();
        return std::nullopt;
    }
    widen(*text);
    g_autoptr(JSCValue) origin = jsc_value_object_get_property(view->global.get(), "origin");
    if (!m_reaches) {
        auto reaches = GObjectRef<JSCValue>::adopt(
            jsc_context_evaluate(view->script_context.get(),
                                 "(function (window) { return Object.getPrototypeOf(window) !== null; })", -1));
        if (reaches && jsc_value_is_function(reaches.get()))
            m_reaches = std::move(reaches);
        jsc_context_clear_exception(view->script_context.get());
    }
    auto holder = GObjectRef<JSCValue>::adopt(jsc_value_new_object(view->script_context.get(), nullptr, nullptr));
    return DocumentView {std::move(view->script_context), std::move(view->global),
                         GObjectRef<JSCValue>::retain(m_reaches.get()), std::move(holder),
                         string_of(origin).value_or("null")};
}

bool DocumentBinding::note_domain()
{
    auto domain = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(m_document.get(), "domain"));
    // While the domain stays, the engine hands over the very string it
    // handed over before, which m_domain_value holds; and a string never
    // changes. So the same value is the same domain, noted already, and only
    // another value is read as text: read at every call of a burst, it was
    // the costliest of the caller's checks.
    if (domain && domain.get() == m_domain_value.get())
        return true;
    auto text = string_of(domain.get());
    if (!text)
        return false;
    widen(*text);
    m_domain_value = std::move(domain);
    return true;
}

void DocumentBinding::widen(std::string_view domain)
{
    // Every domain a document can be at ends its own host: the widest is
    // the shortest.
    const bool wider = !m_domain || domain.size() < m_domain->size();
    if (wider) {
        m_domain = std::string(domain);
        m_caller_stale = true;
    }
    // A domain other than its host was set (its host may have been, too,
    // unseen here).
    const bool newly_set = !m_domain_set && domain != origin_parts(m_origin).host;
    m_domain_set = m_domain_set || newly_set;
    if (m_domain_set && (wider || newly_set))
        share_within_domain();
}

void DocumentBinding::domain_was_set()
{
    if (m_domain_set)
        return;
    m_domain_set = true;
    if (m_domain)
        share_within_domain();
}

bool DocumentBinding::origin_bound(const std::string& origin)
{
    if (!m_domain_set || !m_domain || origin == m_origin
        || !BoundOrigins::is_within(origin, origin_parts(m_origin).scheme, *m_domain))
        return false;
    add_sharer(origin);
    return true;
}

void DocumentBinding::share_within_domain()
{
    if (!m_domain)
        return;
    for (const auto& origin : m_origins->within(origin_parts(m_origin).scheme, *m_domain)) {
        if (origin != m_origin)
            add_sharer(origin);
    }
}

bool DocumentBinding::is_document(JSCValue* document) const
{
    if (!m_document || !document || !jsc_value_is_object(document))
        return false;
    // The same node whatever the world of its wrapper; the shell's world
    // has its own, untouched isSameNode.
    g_autoptr(JSCValue) same = jsc_value_object_invoke_method(m_document.get(), "isSameNode", JSC_TYPE_VALUE, document,
                                                              G_TYPE_NONE);
    const bool is_same = same && jsc_value_is_boolean(same) && jsc_value_to_boolean(same);
    jsc_context_clear_exception(m_script_context.get());
    return is_same;
}

void DocumentBinding::add_sharer(const std::string& origin)
{
    auto at = std::ranges::lower_bound(m_sharers, origin);
    if (at != m_sharers.end() && *at == origin)
        return;
    m_sharers.insert(at, origin);
    m_caller_stale = true;
}

bool may_script(const DocumentView& from, const DocumentView& to)
{
    // The engine answers for the document whose world asks. A window's
    // prototype is null to a document that may not script it, without an
    // error; reading its origin instead throws there, and each error costs
    // hundreds of times as much. (Asking whether it has a property leaves
    // the error pending, to be thrown at the page's script.)
    if (from.reaches) {
        g_autoptr(JSCValue) answer = jsc_value_function_call(from.reaches.get(), JSC_TYPE_VALUE, to.window.get(),
                                                             G_TYPE_NONE);
        if (answer && jsc_value_is_boolean(answer))
            return jsc_value_to_boolean(answer);
        jsc_context_clear_exception(from.script_context.get()); // out of stack, say
    }
    // Without a call: the window, handed into that world, and its origin,
    // which reads only where it may be scripted.
    jsc_value_object_set_property(from.holder.get(), "window", to.window.get());
    g_autoptr(JSCValue) window = jsc_value_object_get_property(from.holder.get(), "window");
    g_autoptr(JSCValue) origin = window ? jsc_value_object_get_property(window, "origin") : nullptr;
    const bool reachable = !jsc_context_get_exception(from.script_context.get()) && origin
        && jsc_value_is_string(origin);
    jsc_context_clear_exception(from.script_context.get());
    return reachable;
}

VariantRef DocumentBinding::caller_at() const
{
    GVariantBuilder ancestors;
    g_variant_builder_init(&ancestors, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& origin : m_identity->ancestor_origins)
        g_variant_builder_add(&ancestors, "s", origin.c_str());
    GVariantBuilder sharers;
    g_variant_builder_init(&sharers, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& origin : m_sharers)
        g_variant_builder_add(&sharers, "s", origin.c_str());
    return VariantRef::sink(
        g_variant_new(protocol::kCallerSignature, static_cast<guint64>(m_id), m_identity->address.c_str(),
                      m_domain->c_str(), m_identity->opaque_origin, &ancestors, &sharers));
}

bool DocumentBinding::read_identity(WebKitFrame* frame)
{
    auto view = view_of(frame, m_world.get());
    if (!view)
        return false;
    g_autoptr(JSCValue) url = jsc_value_object_get_property(view->document.get(), "URL");
    g_autoptr(JSCValue) origin = jsc_value_object_get_property(view->global.get(), "origin");
    auto address = string_of(url);
    if (!address)
        return false;
    DocumentIdentity identity;
    identity.opaque_origin = string_of(origin).value_or("null") == "null";
    // An opaque origin is refused whatever its address says. The first "#"
    // of a serialised URL starts its fragment.
    if (!identity.opaque_origin)
        identity.address = address->substr(0, address->find('#'));
    // A frame never becomes or stops being the main frame.
    if (!webkit_frame_is_main_frame(frame))
        identity.ancestor_origins = ancestor_origins(view->global.get());
    m_identity = std::move(identity);
    return true;
}

void DocumentBinding::set_dispatch(JSCValue* dispatch)
{
    m_dispatch = GObjectRef<JSCValue>::retain(dispatch);
}

void DocumentBinding::deliver(const char* event, const char* json)
{
    if (m_revoked || !m_dispatch || !m_may_listen)
        return;
    if (m_judgements_due > 0) {
        m_held_events.push_back({event, json});
        return;
    }
    // A listener may have its own frame removed, and so this binding
    // revoked, while it runs.
    const auto dispatch = GObjectRef<JSCValue>::retain(m_dispatch.get());
    g_autoptr(JSCValue) result = jsc_value_function_call(dispatch.get(), G_TYPE_STRING, event, G_TYPE_STRING, json,
                                                         G_TYPE_NONE);
}

void DocumentBinding::judged(bool may_listen)
{
    if (m_judgements_due > 0)
        --m_judgements_due;
    // The latest answer decides: a shell that said no has forgotten the
    // document's listeners already, so a later yes grants only new ones.
    m_may_listen = may_listen;
    if (!may_listen)
        m_held_events.clear();
    if (m_judgements_due > 0)
        return;
    // A listener may make the shell judge the document again (by setting
    // its domain): deliver() holds what follows for that answer.
    for (const HeldEvent& held : std::exchange(m_held_events, {}))
        deliver(held.event.c_str(), held.json.c_str());
}

} // namespace velmo::shell::web_process
