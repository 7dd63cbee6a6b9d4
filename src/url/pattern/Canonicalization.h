#pragma once

// https://urlpattern.spec.whatwg.org/#canon: the fixed text of each
// component in the form the URL parser gives that component, so that it can
// be compared with a parsed URL's. Each runs the URL parser itself (with a
// state override) or its percent-encoding: one copy of each rule.

#include "base/Result.h"

#include <string>
#include <string_view>

namespace velmo::url::pattern {

// An error text names the text and why: "bad host \"a b\": invalid domain
// character".
using Encoder = Result<std::string> (*)(std::string_view);

Result<std::string> canonicalize_protocol(std::string_view);
Result<std::string> canonicalize_username(std::string_view);
Result<std::string> canonicalize_password(std::string_view);
Result<std::string> canonicalize_hostname(std::string_view);
Result<std::string> canonicalize_ipv6_hostname(std::string_view);
Result<std::string> canonicalize_port(std::string_view);
Result<std::string> canonicalize_pathname(std::string_view);
Result<std::string> canonicalize_opaque_pathname(std::string_view);
Result<std::string> canonicalize_search(std::string_view);
Result<std::string> canonicalize_hash(std::string_view);

} // namespace velmo::url::pattern
