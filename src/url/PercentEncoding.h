#pragma once

#include <string>
#include <string_view>

namespace velmo::url {

// The percent-encode sets of the URL Standard, each a superset of the one
// before it except Fragment (which the others do not include) and
// SpecialQuery (Query plus "'").
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, writing each byte of the set as "%XX".
// The input is UTF-8, so this is the standard's "UTF-8 percent-encode".
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);

// "%41" -> "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

} // namespace velmo::url
