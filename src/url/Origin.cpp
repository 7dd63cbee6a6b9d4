#include "url/Origin.h"

#include "url/URL.h"
#include "url/URLParser.h"

namespace velmo::url {

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Origin::serialize() const
{
    if (is_opaque())
        return "null";
    std::string out = m_scheme + "://" + m_host->serialize();
    if (m_port)
        out += ":" + std::to_string(*m_port);
    return out;
}

bool Origin::is_same_origin(const Origin& other) const
{
    if (is_opaque() || other.is_opaque())
        return false;
    return m_scheme == other.m_scheme && m_host == other.m_host && m_port == other.m_port;
}

Origin URL::origin() const
{
    if (scheme == "blob") {
        // A blob URL without a registered entry takes the origin of the URL in
        // its path, if that is an http(s) URL.
        auto inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https"))
            return inner->origin();
        return Origin::opaque();
    }
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
        if (!host)
            broken_invariant("a special URL without a host");
        return Origin::tuple(scheme, *host, port);
    }
    // file: is left opaque, the choice the URL Standard leaves to programs.
    return Origin::opaque();
}

} // namespace velmo::url
