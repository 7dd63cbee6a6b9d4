#pragma once

#include "base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::commands {

// Decodes base64 in the standard alphabet of RFC 4648, leniently: tab, line
// feed, carriage return and space are skipped anywhere, the first "=" ends
// the data (whatever follows it), and leftover bits that do not make a whole
// byte are dropped, so no padding is required. Any other byte fails with
// "bad base64".
Result<std::string> decode_base64(std::string_view text);

// Room for the decoding of `text_size` bytes: three bytes per four, plus
// three for a tail that is not a whole quantum.
inline constexpr std::size_t base64_decoded_capacity(std::size_t text_size)
{
    return text_size / 4 * 3 + 3;
}

} // namespace velmo::commands
