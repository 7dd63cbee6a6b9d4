/*
 * Turns text into IPv4 and IPv6 addresses and tells whether a domain has to be read as IPv4. The
 * IPv4 functions cut the text at its dots and share one number parser, so they agree on what a
 * number is. The IPv6 parser moves a single cursor through the text, with an inner loop for a
 * dotted decimal tail, and shifts the pieces after "::" into place at the end. Failure gives an
 * empty optional, not a partial address.
 */
#include "url/IPAddressParser.h"

#include "url/CodePoints.h"

#include <cstdint>
#include <vector>

namespace velmo::url {

namespace {

// Returns at least one part, even for empty text, so callers may use back() unchecked. The parts
// are views into the text and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// https://url.spec.whatwg.org/#ipv4-number-parser
// The IPv4 number parser: decimal, "0x" hex or "0" octal. Values beyond
// 32 bits are clamped to 2^32, which every caller rejects as too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    // 1.
    if (input.empty())
        return std::nullopt;
    // 2.-4.
    unsigned radix = 10;
    // "0x10" gives 16 and "010" gives 8. A bare "0x" has nothing left after its prefix and counts
    // as 0, while a bare "0" is too short for either prefix and is read as decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 5.
    if (input.empty())
        return 0;
    // 6.-7.
    constexpr std::uint64_t kTooLarge = std::uint64_t {1} << 32;
    std::uint64_t value = 0;
    for (char c : input) {
        unsigned digit;
        if (radix == 16 && is_ascii_hex_digit(c))
            digit = static_cast<unsigned>(hex_value(c));
        else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix)
            digit = static_cast<unsigned>(c - '0');
        else
            return std::nullopt;
        value = value * radix + digit;
        // Clamping after each digit keeps the next multiplication well inside 64 bits, however
        // long the input, while later characters are still checked.
        if (value > kTooLarge)
            value = kTooLarge;
    }
    return value;
}

} // namespace

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view domain)
{
    // 1.-2.
    auto parts = split_on_dots(domain);
    // One trailing dot is allowed, so "1.2.3.4." is judged by its "4". Empty text has a single
    // empty part and is no number.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    // 3.-4.
    std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (char c : last)
        all_digits = all_digits && is_ascii_digit(c);
    if (all_digits)
        return true;
    // 5.-6.
    return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<Host::IPv4> parse_ipv4(std::string_view text)
{
    // 1.-3.
    auto parts = split_on_dots(text);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    // 4.-5.
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    // 8.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // 9.
    const std::size_t leading = numbers.size() - 1;
    // The last number fills all the bytes the leading ones leave. "1.2.3" has two leading numbers,
    // so its last must be below 65536 and the result is 1.2.0.3. A single number may go up to 2^32
    // - 1, so the clamped value fails here too.
    if (numbers.back() >= (std::uint64_t {1} << (8 * (4 - leading))))
        return std::nullopt;
    // 10.-12.
    std::uint64_t address = numbers.back();
    // "127.1" adds 127 << 24 to 1, giving 127.0.0.1.
    for (std::size_t i = 0; i < leading; ++i)
        address += numbers[i] << (8 * (3 - i));
    return Host::IPv4 {static_cast<std::uint32_t>(address)};
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Host::IPv6> parse_ipv6(std::string_view input)
{
    // 1.-4.
    Host::IPv6 result;
    auto& address = result.pieces;
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // -1 marks the end of the text. The cast to unsigned char keeps a 0xFF byte from looking like
    // it.
    auto c = [&]() -> int { return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1; };
    auto remaining_starts_with = [&](char ch) { return pointer + 1 < input.size() && input[pointer + 1] == ch; };

    // 5.
    if (c() == ':') {
        if (!remaining_starts_with(':'))
            return std::nullopt;
        pointer += 2;
        ++piece_index;
        // Index of the first piece after the "::". The skipped piece stays zero, so the "::"
        // stands for at least one piece.
        compress = piece_index;
    }

    // 6.
    while (c() != -1) {
        // 6.1.
        if (piece_index == 8)
            return std::nullopt;
        // 6.2.
        if (c() == ':') {
            // A second "::" would leave the lengths of both gaps undecided.
            if (compress)
                return std::nullopt;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3.-6.4.
        unsigned value = 0;
        std::size_t length = 0;
        // A fifth hex digit is left unread and is refused below, where only a colon or the end may
        // follow.
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
            ++pointer;
            ++length;
        }
        // 6.5. An embedded IPv4 address fills the last two pieces.
        if (c() == '.') {
            if (length == 0)
                return std::nullopt;
            // The digits were read as hex, so the cursor goes back to read them again as decimal.
            pointer -= length;
            if (piece_index > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (c() != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return std::nullopt;
                }
                if (!is_ascii_digit(c()))
                    return std::nullopt;
                while (is_ascii_digit(c())) {
                    auto number = static_cast<unsigned>(c() - '0');
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt; // no leading zeros
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    // Testing after each digit also keeps the number small, whatever the count of
                    // digits.
                    if (*ipv4_piece > 255)
                        return std::nullopt;
                    ++pointer;
                }
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        // 6.6.
        if (c() == ':') {
            ++pointer;
            // A single colon at the end, as in "1:", is refused; "1::" gets past because its
            // second colon is still to come.
            if (c() == -1)
                return std::nullopt;
        } else if (c() != -1) {
            // 6.7.
            return std::nullopt;
        }
        // 6.8.-6.9.
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }

    // 7. Move the pieces after "::" to the end.
    if (compress) {
        // Counts the pieces written after the "::". For "1::2:3" compress is 2 and swaps is 2, so
        // pieces 3 and 2 trade places with 7 and 6, and the zeros from there fill the gap. Going
        // from the last piece down keeps overlapping ranges intact.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8.
        return std::nullopt;
    }
    return result;
}

} // namespace velmo::url
