/*
 * Keeps a record on each followed web view with the origin its calls are judged against. The
 * view's signals update two facts: the origin of its address, and whether its main page is on the
 * way to a different one. settle() combines them into the answer and has to run after either
 * changes; of() merely reads the result.
 */
#include "shell/calls/ShownOrigin.h"

#include "shell/calls/CallerClasses.h"

namespace velmo::shell {

namespace {

GQuark record_quark()
{
    static const GQuark quark = g_quark_from_static_string("velmo-shown-origin");
    return quark;
}

std::optional<url::Origin> origin_at(const char* address)
{
    return address ? document_origin(address) : std::nullopt;
}

// Two missing origins are not the same, so a load whose address yields none counts as going
// elsewhere.
bool same(const std::optional<url::Origin>& a, const std::optional<url::Origin>& b)
{
    return a && b && a->is_same_origin(*b);
}

} // namespace

// Once per view: setting the data again would delete the first record while its signal handlers
// still point to it.
void ShownOrigin::follow(WebKitWebView* view)
{
    // Freed when the view is finalised, after its signal handlers are gone.
    g_object_set_qdata_full(G_OBJECT(view), record_quark(), new ShownOrigin(view), [](gpointer record) {
        delete static_cast<ShownOrigin*>(record);
    });
}

const std::optional<url::Origin>& ShownOrigin::of(WebKitWebView* view)
{
    // Static because a reference to it is returned.
    static const std::optional<url::Origin> none;
    const auto* record = static_cast<const ShownOrigin*>(g_object_get_qdata(G_OBJECT(view), record_quark()));
    return record ? record->m_origin : none;
}

ShownOrigin::ShownOrigin(WebKitWebView* view) : m_committed(origin_at(webkit_web_view_get_uri(view)))
{
    settle();
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_address_changed), this);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void ShownOrigin::on_address_changed(WebKitWebView* view, GParamSpec*, gpointer self)
{
    auto* record = static_cast<ShownOrigin*>(self);
    // The loading flag stays as it is: an address changed by script during a load elsewhere does
    // not bring the origin back.
    record->m_committed = origin_at(webkit_web_view_get_uri(view));
    record->settle();
}

void ShownOrigin::on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                           gpointer self)
{
    // The main frame's page; a frame's or a picture's changes nothing.
    if (resource == webkit_web_view_get_main_resource(view))
        static_cast<ShownOrigin*>(self)->loading(webkit_uri_request_get_uri(request));
}

void ShownOrigin::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    auto* record = static_cast<ShownOrigin*>(self);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        break; // its main resource comes next
    case WEBKIT_LOAD_REDIRECTED:
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
            record->loading(webkit_web_resource_get_uri(resource));
        break;
    case WEBKIT_LOAD_COMMITTED:
    case WEBKIT_LOAD_FINISHED: // also after a failed or cancelled load: the old page stays
        // No address is read here; settle() falls back on the one last noted by
        // on_address_changed().
        record->m_loading_elsewhere = false;
        record->settle();
        break;
    }
}

void ShownOrigin::loading(const char* address)
{
    m_loading_elsewhere = !same(origin_at(address), m_committed);
    settle();
}

void ShownOrigin::settle()
{
    m_origin = m_loading_elsewhere ? std::nullopt : m_committed;
}

} // namespace velmo::shell
