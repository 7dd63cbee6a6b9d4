#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell::web_process {

// The origin of every document this web process has bound, since it started.
//
// Two documents of different origins script each other once both have set
// document.domain to the same value, which must be the host of each or a
// parent domain of it, and both have the same scheme. The engine's own
// setter is within reach of any page (in a window where scripts may not
// run, the page API's setter is never installed), so the shell cannot see
// every setting; and a document's realm acts on after its document has gone
// (another document kept one of its functions). So once a document that may
// call is known to have set its domain, every origin of this list that
// could ever join it there counts as sharing its access: of its scheme, at
// that domain or below it. Only origins are kept, never documents; the list
// ends with the process.
class BoundOrigins {
public:
    // Records a serialised origin ("https://host:port"); false when it was
    // known already, or is opaque ("null") or has no host.
    bool add(std::string_view origin);
    // The recorded origins of `scheme` whose host is `domain` or ends with
    // "." and `domain`.
    std::vector<std::string> within(std::string_view scheme, std::string_view domain) const;

    // Whether the host of `origin` is `domain` or below it, in `scheme`.
    static bool is_within(std::string_view origin, std::string_view scheme, std::string_view domain);

private:
    std::set<std::string, std::less<>> m_origins;
};

// The scheme and host of a serialised origin; both empty for an opaque one.
struct OriginParts {
    std::string_view scheme;
    std::string_view host;
};
OriginParts origin_parts(std::string_view origin);

} // namespace velmo::shell::web_process
