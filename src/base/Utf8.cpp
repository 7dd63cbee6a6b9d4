#include "base/Utf8.h"

namespace velmo {

std::string scrub_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const CodePointAt read = code_point_at(bytes, pos);
        if (read.well_formed)
            out.append(bytes.substr(pos, read.length));
        else
            out += "\xEF\xBF\xBD";
        pos += read.length;
    }
    return out;
}

} // namespace velmo
