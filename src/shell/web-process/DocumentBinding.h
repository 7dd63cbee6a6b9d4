#pragma once

#include "base/GObjectRef.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::shell::web_process {

// Owns one reference to a GVariant.
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Who a document is, in its own words, read where page script cannot speak.
// Fixed for the document's life.
struct DocumentIdentity {
    std::string address;                       // document.URL
    bool opaque_origin = false;                // self.origin is "null" (sandboxed, data:)
    std::vector<std::string> ancestor_origins; // location.ancestorOrigins, parent first
};

// The page API of one document.
//
// A frame's address (webkit_frame_get_uri) moves on as soon as a navigation
// of the frame starts, while the old document still runs: during a pending
// load, in its pagehide and unload handlers, and through API references
// other documents kept. So a call is never judged by the frame, only by the
// document whose API it went through:
//
// - The binding is made when the document's window object is cleared, before
//   any of its script runs, and holds the script context of the shell's own
//   world for that window. A call is honoured only while the frame's current
//   context in that world is still that one, and while no newer document has
//   been announced in the frame (the extension revokes the binding then; this
//   also covers the one case where a window is reused, the first empty
//   document of a frame followed by one of its own origin).
// - Who the caller is, is read from the document itself in that world,
//   where page script has no hand in it (document.URL, self.origin,
//   location.ancestorOrigins), at its first call, and kept: it is the
//   document's own for its whole life. pushState can change document.URL
//   within its origin only, so a pushState neither gains nor loses rights.
//   Reading at the first call rather than at window-object-cleared lets a
//   sandbox from a response header be in force first.
// - Its document.domain is read in that world at every call: a document may
//   relax it at any time, and a relaxed document shares its script access
//   with every document of that domain, which may then call through its
//   API, and keep a reference to it. Setting the domain back takes none of
//   that back, so the widest domain seen stays.
//
// All of it runs synchronously on the web process's main thread inside the
// page's call, and a frame changes its document only on that thread, so
// nothing can come between the check and the call's message. Calls from a
// leaving document's own pagehide or unload handlers run while it is still
// the frame's document and are judged by its own address; calls through its
// API once the frame shows another document are refused.
//
// The shell's web views keep no back/forward cache, so going back loads a
// document afresh and binds it anew. Should a document ever come back
// without a new window object, it was revoked when its frame showed another
// one and stays refused: the frame's newest binding is never lent to it.
class DocumentBinding {
public:
    DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world, std::uint64_t id);
    ~DocumentBinding();
    DocumentBinding(const DocumentBinding&) = delete;
    DocumentBinding& operator=(const DocumentBinding&) = delete;

    std::uint64_t id() const { return m_id; }

    // Ties the binding to the window the frame shows now. Called when its
    // window object is cleared, before any of its own script runs.
    bool attach();
    // Who is calling, as a protocol::kCallerSignature tuple, or null when
    // the binding was revoked or its frame no longer shows the document it
    // was made for. The binding keeps a reference; take one to keep it.
    GVariant* caller();
    // Whether the document is of an opaque origin; false before its first
    // call.
    bool opaque_origin() const { return m_identity && m_identity->opaque_origin; }

    bool revoked() const { return m_revoked; }
    void revoke();

    // Borrowed; null once the page or frame is gone.
    WebKitWebPage* page() const;
    WebKitFrame* frame() const;

    void set_dispatch(JSCValue* dispatch);
    JSCValue* dispatch() const { return m_dispatch.get(); }

private:
    bool still_shown(WebKitFrame* frame) const;
    bool read_identity(WebKitFrame* frame);
    // document.domain now (to be freed), or null when it does not read.
    char* read_domain() const;
    VariantPtr caller_at(const char* domain) const;

    GWeakRef m_page;
    GWeakRef m_frame;
    GObjectRef<WebKitScriptWorld> m_world;
    std::uint64_t m_id;
    bool m_revoked = false;
    GObjectRef<JSCValue> m_dispatch;
    GObjectRef<JSCContext> m_script_context; // the shell's world in the document's window
    GObjectRef<JSCValue> m_document;  // the document, as that world sees it
    std::optional<DocumentIdentity> m_identity;
    std::string m_domain; // the widest seen, as m_caller says it
    VariantPtr m_caller;
};

} // namespace velmo::shell::web_process
