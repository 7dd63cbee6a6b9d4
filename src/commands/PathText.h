#pragma once

#include <string>
#include <string_view>

namespace velmo::commands {

// A file-system path as text for the page: the bytes unchanged where they are
// valid UTF-8, each maximal ill-formed subsequence replaced by one U+FFFD
// (the practice the Unicode Standard recommends, section 3.9).
std::string path_text(std::string_view bytes);

} // namespace velmo::commands
