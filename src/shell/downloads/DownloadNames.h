#pragma once

// Choosing where a download lands without ever taking a name that is in use.
// No GTK here, so that the rules are tested without a display.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// What the engine puts after a download's name for the file it writes into
// first, which must fit as well.
inline constexpr std::string_view kPartialSuffix = ".wkdownload";

// The longest name a download may take, in bytes: the file systems in use
// accept 255, with the engine's partial file's suffix after it.
inline constexpr std::size_t kMaxFileNameBytes = 255 - kPartialSuffix.size();

// The name a page suggested, reduced to one plain file name: no directory
// part, no leading dots (a page must not be able to plant ".profile" or
// ".bashrc" in a home directory), at most kMaxFileNameBytes bytes. Control
// and format characters and line and paragraph separators become "_": they
// would let a name shown in a notice say something else than the name (a
// right-to-left override turning "fdp.exe" round, line separators pushing
// ".jar" out of sight). The joiners that Persian words need stay. "download"
// when nothing is left.
std::string plain_file_name(std::string_view suggested);

// "name (n).ext" for "name.ext"; n = 0 gives the name itself. The stem is
// shortened (on a UTF-8 character boundary) when the result would not fit.
std::string numbered_file_name(std::string_view name, unsigned n);

// The first of name, "name (1).ext", "name (2).ext", ... for which taken()
// says no; nothing after max_tries candidates.
std::optional<std::string> first_free_file_name(
    std::string_view name, const std::function<bool(const std::string&)>& taken, unsigned max_tries = 10000);

} // namespace velmo::shell
