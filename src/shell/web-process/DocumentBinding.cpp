#include "shell/web-process/DocumentBinding.h"

#include "shell/transport/TransportProtocol.h"

#include <cstring>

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

DocumentBinding::DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world, std::uint64_t id)
    : m_world(GObjectRef<WebKitScriptWorld>::retain(world)), m_id(id)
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
    m_dispatch.reset();
    m_script_context.reset();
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
    m_script_context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, m_world.get()));
    return static_cast<bool>(m_script_context);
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
    if (m_revoked || !m_script_context)
        return nullptr;
    WebKitFrame* frame = this->frame();
    if (!frame || !still_shown(frame))
        return nullptr;
    if (!m_identity && !read_identity(frame))
        return nullptr;
    g_autofree char* domain = read_domain();
    if (!domain)
        return nullptr; // a document whose domain cannot be read is not one to call for
    // Setting the domain back does not take back the script access a
    // relaxed document lent (a reference to its page API, say), so the
    // widest domain it has been seen at stays its domain. Every domain a
    // document can be at ends its own host: the widest is the shortest.
    if (!m_caller || std::strlen(domain) < m_domain.size()) {
        m_caller = caller_at(domain);
        m_domain = domain;
    }
    return m_caller.get();
}

char* DocumentBinding::read_domain() const
{
    g_autoptr(JSCValue) domain = jsc_value_object_get_property(m_document.get(), "domain");
    return domain && jsc_value_is_string(domain) ? jsc_value_to_string(domain) : nullptr;
}

VariantPtr DocumentBinding::caller_at(const char* domain) const
{
    GVariantBuilder ancestors;
    g_variant_builder_init(&ancestors, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& origin : m_identity->ancestor_origins)
        g_variant_builder_add(&ancestors, "s", origin.c_str());
    return VariantPtr(g_variant_ref_sink(g_variant_new(protocol::kCallerSignature, static_cast<guint64>(m_id),
                                                       m_identity->address.c_str(), domain,
                                                       m_identity->opaque_origin, &ancestors)));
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
    identity.address = std::move(*address);
    identity.opaque_origin = string_of(origin).value_or("null") == "null";
    // A frame never becomes or stops being the main frame.
    if (!webkit_frame_is_main_frame(frame))
        identity.ancestor_origins = ancestor_origins(view->global.get());
    m_identity = std::move(identity);
    m_document = std::move(view->document);
    return true;
}

void DocumentBinding::set_dispatch(JSCValue* dispatch)
{
    m_dispatch = GObjectRef<JSCValue>::retain(dispatch);
}

} // namespace velmo::shell::web_process
