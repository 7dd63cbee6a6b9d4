#pragma once

#include "url/Origin.h"

#include <webkit2/webkit2.h>

#include <optional>

namespace velmo::shell {

// The origin whose documents a web view's calls may come from: the origin
// of the address it shows (document_origin() of webkit_web_view_get_uri),
// and none at all while it loads a page of another origin, from the start
// of that page's main resource (after redirects, the one it was sent on
// to) until the page is committed or the load has ended. A page that a
// script sends elsewhere keeps the view's address until the other page
// commits, while its own document may still call: those calls are refused.
//
// Read again at those events, so that judging a call costs no parse.
class ShownOrigin {
public:
    // Starts following `view`; the record goes with the view. Right after
    // the view is made: the engine reports its loads from the main loop, so
    // none is missed.
    static void follow(WebKitWebView* view);
    // What `view` shows now, as an origin; none for a view not followed.
    static const std::optional<url::Origin>& of(WebKitWebView* view);

    ShownOrigin(const ShownOrigin&) = delete;
    ShownOrigin& operator=(const ShownOrigin&) = delete;

private:
    explicit ShownOrigin(WebKitWebView* view);
    static void on_address_changed(WebKitWebView* view, GParamSpec*, gpointer self);
    static void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                         gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    // The page being loaded is at `address`.
    void loading(const char* address);
    void settle();

    std::optional<url::Origin> m_committed; // what the view's address says
    bool m_loading_elsewhere = false;
    std::optional<url::Origin> m_origin; // m_committed, unless loading elsewhere
};

} // namespace velmo::shell
