#include "DocumentBinding.h"

namespace velmo::shell::web_process {

DocumentBinding::DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, std::uint64_t id)
    : m_id(id)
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
    g_clear_object(&m_dispatch);
}

static GObject* borrow(GWeakRef* ref)
{
    // The page and the frame are owned by the engine; a temporary strong
    // reference only proves they are still alive.
    GObject* object = static_cast<GObject*>(g_weak_ref_get(ref));
    if (object)
        g_object_unref(object);
    return object;
}

WebKitWebPage* DocumentBinding::page() const
{
    return WEBKIT_WEB_PAGE(borrow(const_cast<GWeakRef*>(&m_page)));
}

WebKitFrame* DocumentBinding::frame() const
{
    return WEBKIT_FRAME(borrow(const_cast<GWeakRef*>(&m_frame)));
}

static WebKitScriptWorld* private_world()
{
    static WebKitScriptWorld* world = webkit_script_world_new();
    return world;
}

static bool origin_is_opaque(WebKitFrame* frame)
{
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, private_world());
    JSCValue* origin = jsc_context_evaluate(context, "self.origin", -1);
    bool opaque = true;
    if (origin && jsc_value_is_string(origin)) {
        char* text = jsc_value_to_string(origin);
        opaque = g_strcmp0(text, "null") == 0;
        g_free(text);
    }
    g_clear_object(&origin);
    g_object_unref(context);
    return opaque;
}

bool DocumentBinding::has_opaque_origin()
{
    if (!m_opaque_origin) {
        WebKitFrame* frame = this->frame();
        m_opaque_origin = !frame || origin_is_opaque(frame);
    }
    return *m_opaque_origin;
}

void DocumentBinding::set_dispatch(JSCValue* dispatch)
{
    g_clear_object(&m_dispatch);
    m_dispatch = dispatch ? JSC_VALUE(g_object_ref(dispatch)) : nullptr;
}

} // namespace velmo::shell::web_process
