#pragma once

#include "config/AccessTable.h"
#include "url/Origin.h"

#include <glib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell {

// Classes a document: the shell's own pages (its scheme at its one host) are
// local, unless a document of any other origin holds them in a frame; an
// opaque origin or an address that does not parse has no address that could
// be granted anything. ancestor_origins: the document's parents' origins.
//
// domain: its document.domain (the widest seen). A document that set it to
// a parent domain shares its script access with every document of that
// domain, which can then call through its page API; so it is judged as if it
// were at that domain, the rest of its address kept
// (https://x.velmo.example/p relaxed to velmo.example is judged as
// https://velmo.example/p). Its own host, or no domain given, changes
// nothing; an address without a host (about:blank, blob:) is judged by
// itself whatever its origin's domain is.
config::Caller classify_caller(const char* address, bool opaque_origin,
                               std::span<const std::string> ancestor_origins = {},
                               std::optional<std::string_view> domain = std::nullopt);

// The origin of a document at `address`, as the shell tells documents
// apart: the URL's own (a blob: address's is its creator's), and the
// shell's own pages as one origin, their scheme at their one host. None for
// an opaque origin, or what is no address at all.
std::optional<url::Origin> document_origin(std::string_view address);

// Who made a call, as the calling document said of itself (a
// protocol::kCallerSignature value), classed.
struct ClassedCaller {
    std::uint64_t document_id = 0;
    config::Caller caller;
    // The origin of the top-level document it said it is in: its own for
    // the main frame's, its outermost ancestor's otherwise.
    std::optional<url::Origin> top_origin;
    // The other origins that could script the document, and so call through
    // its page API, each classed by itself: a call is made only if every
    // one of them may make it.
    std::vector<config::Caller> sharers;
};

// The classes of the documents that call, each worked out once. Classing a
// document means parsing its address; a document says the same of itself at
// every call until it changes its domain, and the same bytes always give the
// same class, so a class is looked up by the bytes of what the document
// said. A few are kept, replaced in turn.
class CallerClasses {
public:
    // The class of `caller`; valid until the next look-up.
    const ClassedCaller& of(GVariant* caller);
    // What the document said of itself goes with it: told by its web
    // process when it goes (forget()), or all at once when a window's
    // documents go unannounced, its web process lost or the window closed
    // (clear(); the other windows' classes are only worked out again).
    void forget(std::uint64_t document_id);
    void clear();

    static constexpr std::size_t kKept = 16;

private:
    struct Entry {
        std::string bytes;
        ClassedCaller classed;
    };
    std::vector<Entry> m_entries;
    std::size_t m_last = 0;   // the entry found last
    std::size_t m_oldest = 0; // the one replaced next, once all are in use
};

} // namespace velmo::shell
