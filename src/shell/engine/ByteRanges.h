#pragma once

// Which part of a file a request's Range header asks for, answered as a web
// server answers it. No GTK here, so that the rules are tested without a
// display.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::shell {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    bool operator==(const ByteRange&) const = default;
};

struct RangeAnswer {
    enum class Kind {
        whole,         // 200 with the whole file: no range asked, or one the server may ignore
        part,          // 206 with `range`
        unsatisfiable, // 416: the range begins at or after the end of the file
    };
    Kind kind = Kind::whole;
    ByteRange range;

    bool operator==(const RangeAnswer&) const = default;
};

// The answer to `header` (the Range header's value) for a file of `size`
// bytes. One range of bytes is served; a header that is not well formed,
// names another unit or asks for several ranges at once is ignored, which
// the protocol allows and which leaves the client with the whole file.
RangeAnswer answer_range(std::string_view header, std::uint64_t size);

// The Content-Range header's value: "bytes 0-4/23" for a part, "bytes */23"
// for an unsatisfiable range.
std::string content_range(const RangeAnswer& answer, std::uint64_t size);

} // namespace velmo::shell
