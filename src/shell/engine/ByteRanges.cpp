/*
 * Turns a Range header's value into one of three answers and writes the Content-Range value that
 * goes with it. answer_range cuts the value at "=" and at the first "-", sends "-n" to suffix and
 * reads the other forms itself. A value it cannot read gives the whole file; a readable one that
 * selects no byte is unsatisfiable.
 */
#include "shell/engine/ByteRanges.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace velmo::shell {

namespace {

// Both the open end of "5-" and the ceiling at which position() stops counting.
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_bytes_unit(std::string_view unit)
{
    constexpr std::string_view kBytes = "bytes";
    // Setting bit 0x20 turns a capital into its small letter, so "Bytes" matches too.
    return std::ranges::equal(unit, kBytes, [](char a, char b) { return (a | 0x20) == b; });
}

// A position of one or more digits. One beyond any file stays beyond it,
// however many digits it has.
std::optional<std::uint64_t> position(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value sticks at kNoEnd instead of wrapping round to a
        // small position.
        value = value > (kNoEnd - digit) / 10 ? kNoEnd : value * 10 + digit;
    }
    return value;
}

RangeAnswer part(std::uint64_t first, std::uint64_t length)
{
    return {RangeAnswer::Kind::part, {first, length}};
}

constexpr RangeAnswer kWhole {RangeAnswer::Kind::whole, {}};
constexpr RangeAnswer kUnsatisfiable {RangeAnswer::Kind::unsatisfiable, {}};

// "-<n>": the last n bytes, the whole file when it is shorter.
RangeAnswer suffix(std::string_view digits, std::uint64_t size)
{
    auto length = position(digits);
    if (!length)
        return kWhole;
    if (*length == 0 || size == 0)
        return kUnsatisfiable;
    length = std::min(*length, size);
    // For 23 bytes, "-5" gives first 18 and length 5; "-100" is cut to 23 and starts at 0.
    return part(size - *length, *length);
}

} // namespace

RangeAnswer answer_range(std::string_view header, std::uint64_t size)
{
    header = trimmed(header);
    const auto equals = header.find('=');
    if (equals == std::string_view::npos || !is_bytes_unit(header.substr(0, equals)))
        return kWhole;
    const auto spec = trimmed(header.substr(equals + 1));
    // Several ranges would be a multipart answer; the whole file serves as well.
    const auto dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return kWhole;
    if (dash == 0)
        return suffix(spec.substr(1), size);
    const auto first = position(spec.substr(0, dash));
    const auto last = dash + 1 == spec.size() ? std::optional(kNoEnd) : position(spec.substr(dash + 1));
    // Comes before the size test: "9-5" is ignored even for a 3-byte file.
    if (!first || !last || *last < *first)
        return kWhole;
    // Also catches an empty file, so that size - 1 below cannot wrap.
    if (*first >= size)
        return kUnsatisfiable;
    return part(*first, std::min(*last, size - 1) - *first + 1);
}

// A part must hold at least one byte, or the last position would come out before the first.
std::string content_range(const RangeAnswer& answer, std::uint64_t size)
{
    const auto total = "/" + std::to_string(size);
    if (answer.kind == RangeAnswer::Kind::unsatisfiable)
        return "bytes *" + total;
    const auto& range = answer.range;
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.first + range.length - 1) + total;
}

} // namespace velmo::shell
