#pragma once

#include "base/GObjectRef.h"
#include "base/VariantRef.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell::web_process {

class BoundOrigins;

// Who a document is, in its own words, read where page script cannot speak.
// Fixed for the document's life.
struct DocumentIdentity {
    std::string address;                       // document.URL without its fragment; empty for an opaque origin
    bool opaque_origin = false;                // self.origin is "null" (sandboxed, data:)
    std::vector<std::string> ancestor_origins; // location.ancestorOrigins, parent first
};

// A shown document as the shell's own world sees it.
struct DocumentView {
    GObjectRef<JSCContext> script_context;
    GObjectRef<JSCValue> window;
    GObjectRef<JSCValue> reaches; // that world's test of another window, if it could be made
    GObjectRef<JSCValue> holder;  // an object of that world, to hand it other windows
    std::string origin;           // self.origin
};

// Whether the document of `from` may script the window of `to` now: same
// origin, or both relaxed alike.
bool may_script(const DocumentView& from, const DocumentView& to);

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
// - Its document.domain is read in that world at every call, and whenever
//   any document of the process sets its domain (the page API's setter
//   tells the extension, which has every binding observe()): a document may
//   relax it at any time, and a relaxed document shares its script access
//   with every document of that domain, which may then call through its
//   API, and keep a reference to it. Setting the domain back takes none of
//   that back, so the widest domain seen stays, also one held only between
//   two calls.
// - Whoever shares that access is recorded too, and never forgotten. A
//   document that set its domain, even to its own host, shares it with
//   every document of its scheme at that domain or below it that does the
//   same, whatever its port. Not every setting can be seen (the engine's own
//   setter is within reach of pages, see BoundOrigins.h), so once this
//   document is known to have set its domain (the page API's setter was
//   applied to it, its domain reads other than its host, or another origin
//   can script it), every origin of the process that could join it there
//   counts: those bound so far, and those bound while it lives. Whenever a
//   document sets its domain through the page API, the origins that can
//   script each document then are added as well.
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
//
// Its life: the page API's post function owns it, so it lasts as long as
// the document's realm. The extension ends what it holds of the document
// (revoke()) when the document goes: when its frame shows another document,
// when its frame is destroyed, or when it was hidden and its frame shows it
// no more. Until then it holds the document's window, in both worlds, and
// the window holds the post function; revoking breaks that loop, so that
// the engine can collect the window.
class DocumentBinding {
public:
    // The most that a caller may say of itself. It crosses with every call,
    // refused ones too, and the UI process keeps the last few it classed:
    // no real address comes near this, but a page can make its own fragment,
    // its query or a data: address of any length. A fragment never decides
    // who is calling and is not sent; a longer caller calls nothing.
    static constexpr std::size_t kLongestCaller = 64 * 1024;

    DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world, std::uint64_t id,
                    std::shared_ptr<const BoundOrigins> origins);
    ~DocumentBinding();
    DocumentBinding(const DocumentBinding&) = delete;
    DocumentBinding& operator=(const DocumentBinding&) = delete;

    std::uint64_t id() const { return m_id; }

    // Ties the binding to the window the frame shows now, and reads the
    // document and its origin there. Called when its window object is
    // cleared, before any of its own script runs.
    bool attach();
    // self.origin when the binding was attached ("null" if unread). A
    // sandbox from a response header may make it opaque later; as a
    // possible sharer it counts all the same, which refuses more, not less.
    const std::string& origin() const { return m_origin; }
    // Whether the frame still shows the document the binding was made for.
    bool shown() const;
    // Who is calling, as a protocol::kCallerSignature tuple, or null when
    // the binding was revoked or its frame no longer shows the document it
    // was made for. The binding keeps a reference; take one to keep it.
    GVariant* caller();
    // Whether the caller() last made says more than kLongestCaller.
    bool oversized() const { return m_oversized; }
    // Whether the shell was given a caller of this document, and has not
    // been told yet that the document now says something else of itself;
    // told() says it has been.
    bool change_untold() const { return m_caller && (m_caller_stale || m_change_untold); }
    void told() { m_change_untold = false; }

    // Events for the document, through its page API. The shell judged its
    // listening by what it said of itself then; once it says something new,
    // the shell judges again, and the events that come meanwhile wait for
    // the answer (hold_events(), then judged()); after a no, none come until
    // a later yes. The replies to its calls do not wait: an event emitted
    // just before such a change may come after the reply to the emit.
    void deliver(const char* event, const char* json);
    void hold_events() { ++m_judgements_due; }
    void judged(bool may_listen);
    // Records the document's domain as it is now, and gives its view;
    // nothing once its frame shows another document. A document whose
    // domain cannot be read then is revoked.
    std::optional<DocumentView> observe();
    // An origin of another document that may script this one.
    void add_sharer(const std::string& origin);
    // Whether `document` (a value of any world) is this binding's document.
    bool is_document(JSCValue* document) const;
    // The document set its domain (maybe to what it was).
    void domain_was_set();
    // A document of `origin` has just been bound in this process: a sharer
    // if it could join this document at its domain. Whether it is one.
    bool origin_bound(const std::string& origin);
    // Whether the document is of an opaque origin; false before its first
    // call.
    bool opaque_origin() const { return m_identity && m_identity->opaque_origin; }

    bool revoked() const { return m_revoked; }
    // Lets go of everything it holds of the document, and refuses its calls
    // from then on.
    void revoke();

    // Borrowed; null once the page or frame is gone.
    WebKitWebPage* page() const;
    WebKitFrame* frame() const;

    void set_dispatch(JSCValue* dispatch);
    JSCValue* dispatch() const { return m_dispatch.get(); }

private:
    bool still_shown(WebKitFrame* frame) const;
    bool read_identity(WebKitFrame* frame);
    // Reads document.domain and widens to it; false when it does not read.
    bool note_domain();
    void widen(std::string_view domain);
    // Adds the bound origins that could join the document at its domain.
    void share_within_domain();
    VariantRef caller_at() const;

    GWeakRef m_page;
    GWeakRef m_frame;
    GObjectRef<WebKitScriptWorld> m_world;
    std::uint64_t m_id;
    bool m_revoked = false;
    GObjectRef<JSCValue> m_dispatch;
    GObjectRef<JSCContext> m_script_context; // the shell's world in the document's window
    GObjectRef<JSCValue> m_document;         // the document, as that world sees it
    GObjectRef<JSCValue> m_domain_value;     // what its domain read as last, see note_domain()
    GObjectRef<JSCValue> m_reaches;          // see DocumentView
    std::string m_origin = "null";           // at binding
    std::shared_ptr<const BoundOrigins> m_origins;
    std::optional<DocumentIdentity> m_identity;
    std::optional<std::string> m_domain; // the widest seen
    bool m_domain_set = false;           // known to have set it
    std::vector<std::string> m_sharers;  // the other origins seen sharing its script access
    VariantRef m_caller;                 // says all of the above, unless stale
    bool m_caller_stale = false;
    bool m_change_untold = false;
    bool m_oversized = false;
    struct HeldEvent {
        std::string event;
        std::string json;
    };
    unsigned m_judgements_due = 0;
    bool m_may_listen = true;             // what the shell's latest answer said
    std::vector<HeldEvent> m_held_events; // until judged(), or revoke()
};

} // namespace velmo::shell::web_process
