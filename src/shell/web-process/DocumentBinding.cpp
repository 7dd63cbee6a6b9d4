#include "DocumentBinding.h"

namespace velmo::shell::web_process {

DocumentBinding::DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, std::uint64_t id, bool opaque_origin)
    : m_id(id), m_opaque_origin(opaque_origin)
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

void DocumentBinding::set_dispatch(JSCValue* dispatch)
{
    g_clear_object(&m_dispatch);
    m_dispatch = dispatch ? JSC_VALUE(g_object_ref(dispatch)) : nullptr;
}

} // namespace velmo::shell::web_process
