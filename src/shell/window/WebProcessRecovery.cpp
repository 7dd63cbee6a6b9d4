/*
 * Reacts to the web view's termination signal in a fixed order: the owner's callback, then the
 * limiter's verdict, then a message, followed by a reload only if the verdict allows one. The
 * static handler finds its object through the signal's user data, so the object must stay at one
 * address while connected.
 */
#include "shell/window/WebProcessRecovery.h"

#include <cstdio>

namespace velmo::shell {

namespace {

const char* termination_text(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        // The shell never asks for it: the engine ended the process itself.
        return "was ended by the engine";
    }
    // A C enum can hold a value outside the cases above; such a reason gets this neutral wording.
    return "ended";
}

} // namespace

WebProcessRecovery::WebProcessRecovery(WebKitWebView* web_view, std::string label, std::string content_uri,
                                       std::function<void()> on_lost)
    : m_web_view(web_view), m_label(std::move(label)), m_content_uri(std::move(content_uri)),
      m_on_lost(std::move(on_lost))
{
    m_connection = SignalConnection(
        web_view, g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_terminated), this));
}

void WebProcessRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* self = static_cast<WebProcessRecovery*>(data);
    // Calling an empty std::function throws, so a missing callback is skipped.
    if (self->m_on_lost)
        self->m_on_lost();
    const char* why = termination_text(reason);
    // The call records this death as well as judging it, so it must run just once per termination.
    if (!self->m_limiter.reload_after_termination(TerminationLimiter::Clock::now())) {
        std::fprintf(
            stderr,
            "the web process of window \"%s\" %s; it has ended %zu times within a minute, so the window is left "
            "as it is\n",
            self->m_label.c_str(), why, self->m_limiter.limit());
        return;
    }
    std::fprintf(stderr, "the web process of window \"%s\" %s; loading %s again\n", self->m_label.c_str(), why,
                 self->m_content_uri.c_str());
    webkit_web_view_load_uri(self->m_web_view, self->m_content_uri.c_str());
}

} // namespace velmo::shell
