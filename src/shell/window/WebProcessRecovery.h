#pragma once

#include "base/SignalConnection.h"
#include "shell/window/TerminationLimiter.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace velmo::shell {

// A window whose web process died would keep its last picture and ignore
// every click and key. This loads the window's own content address again
// (never whatever the dead document was showing), so the page and its
// initialization scripts start afresh, and says why on standard error. When
// the process dies again and again, it gives up and leaves the window as it
// is, so a page that kills its process cannot keep the shell reloading.
class WebProcessRecovery {
public:
    // on_lost runs at every termination, before any reload: whatever was
    // known about the dead process's documents is to be dropped.
    WebProcessRecovery(WebKitWebView* web_view, std::string label, std::string content_uri,
                       std::function<void()> on_lost);
    WebProcessRecovery(const WebProcessRecovery&) = delete;
    WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

private:
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

    WebKitWebView* m_web_view;
    std::string m_label;
    std::string m_content_uri;
    std::function<void()> m_on_lost;
    TerminationLimiter m_limiter;
    SignalConnection m_connection;
};

} // namespace velmo::shell
