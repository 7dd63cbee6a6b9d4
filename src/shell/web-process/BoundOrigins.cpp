/*
 * Splits serialised origins into scheme and host and keeps a set of them, to find those that lie
 * at or below a domain. The parts are views into the origin passed in and must not outlive it.
 */
#include "shell/web-process/BoundOrigins.h"

namespace velmo::shell::web_process {

OriginParts origin_parts(std::string_view origin)
{
    const auto separator = origin.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return {};
    const std::string_view scheme = origin.substr(0, separator);
    std::string_view host = origin.substr(separator + 3);
    // An IPv6 address keeps its brackets, as document.domain gives it.
    const auto port = host.starts_with('[') ? host.find("]:") : host.rfind(':');
    // "[::1]:8080" has "]:" at 4, so 5 characters stay, bracket included; "a.example:8080" is cut
    // at 9, before the colon.
    if (port != std::string_view::npos)
        host = host.substr(0, port + (host.starts_with('[') ? 1 : 0));
    return {scheme, host};
}

bool BoundOrigins::is_within(std::string_view origin, std::string_view scheme, std::string_view domain)
{
    const auto [origin_scheme, host] = origin_parts(origin);
    if (domain.empty() || origin_scheme != scheme)
        return false;
    // The dot keeps out mere look-alikes: in "notvelmo.example" the character before
    // "velmo.example" is index 16 - 13 - 1 = 2, a "t", so it is not within that domain.
    return host == domain
        || (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

bool BoundOrigins::add(std::string_view origin)
{
    if (origin_parts(origin).host.empty() || m_origins.contains(origin))
        return false;
    m_origins.emplace(origin);
    return true;
}

std::vector<std::string> BoundOrigins::within(std::string_view scheme, std::string_view domain) const
{
    std::vector<std::string> found;
    for (const auto& origin : m_origins) {
        if (is_within(origin, scheme, domain))
            found.push_back(origin);
    }
    return found;
}

} // namespace velmo::shell::web_process
