#pragma once

#include "GObjectRef.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo::shell::web_process {

// Who a document is, in its own words, read where page script cannot speak.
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
// other documents kept. So a call is never judged by the frame. When the
// document's window object is cleared, the binding marks that document in
// the shell's own script world: a property on that world's wrapper of
// `document`, which page script cannot see, set or delete (each world has
// its own wrappers). At every call, in the same world, the binding takes the
// document the frame shows now and checks the mark. A call whose document is
// no longer the frame's is refused; otherwise the address and origin are
// read from that very document (document.URL, self.origin), never from the
// frame loader, the web view or page script. All of it runs synchronously on
// the web process's main thread inside the page's call, and a frame changes
// its document only on that thread too, so nothing can slip in between the
// check and the read. Calls from the leaving document's own pagehide or
// unload handlers run while it is still the frame's document and are judged
// by its own address; pushState changes document.URL but never the origin.
class DocumentBinding {
public:
    DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world, std::uint64_t id);
    ~DocumentBinding();
    DocumentBinding(const DocumentBinding&) = delete;
    DocumentBinding& operator=(const DocumentBinding&) = delete;

    std::uint64_t id() const { return m_id; }

    // Marks the document the frame shows now as this binding's. Called when
    // its window object is cleared, before any of its own script runs.
    bool mark_document();
    // The calling document's identity, or nullopt when the binding was
    // revoked or its frame no longer shows the document it was made for.
    std::optional<DocumentIdentity> identity() const;

    bool revoked() const { return m_revoked; }
    void revoke();

    // Borrowed; null once the page or frame is gone.
    WebKitWebPage* page() const;
    WebKitFrame* frame() const;

    void set_dispatch(JSCValue* dispatch);
    JSCValue* dispatch() const { return m_dispatch.get(); }

private:
    GWeakRef m_page;
    GWeakRef m_frame;
    GObjectRef<WebKitScriptWorld> m_world;
    std::uint64_t m_id;
    bool m_revoked = false;
    GObjectRef<JSCValue> m_dispatch;
};

} // namespace velmo::shell::web_process
