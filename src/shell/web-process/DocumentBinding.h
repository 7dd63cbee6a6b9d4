#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmo::shell::web_process {

// The page API of one document in one frame. Calls carry the document's own
// address, read from the engine at call time; a binding is revoked when its
// frame loads another document, so script left over from the old document can
// never speak with the new document's address.
class DocumentBinding {
public:
    DocumentBinding(WebKitWebPage* page, WebKitFrame* frame, std::uint64_t id);
    ~DocumentBinding();
    DocumentBinding(const DocumentBinding&) = delete;
    DocumentBinding& operator=(const DocumentBinding&) = delete;

    std::uint64_t id() const { return m_id; }
    // Whether the document's origin is opaque (a sandboxed or data:
    // document). Read once, at the first call: by then every sandboxing rule,
    // the attribute of its frame or a policy header of its response, is in
    // force, and it is read in a script world of our own that page script
    // cannot reach, so the page cannot answer for itself.
    bool has_opaque_origin();
    bool revoked() const { return m_revoked; }
    void revoke();

    // Borrowed; null once the page or frame is gone.
    WebKitWebPage* page() const;
    WebKitFrame* frame() const;

    void set_dispatch(JSCValue* dispatch);
    JSCValue* dispatch() const { return m_dispatch; }

private:
    GWeakRef m_page;
    GWeakRef m_frame;
    std::uint64_t m_id;
    std::optional<bool> m_opaque_origin;
    bool m_revoked = false;
    JSCValue* m_dispatch = nullptr;
};

} // namespace velmo::shell::web_process
