/*
 * Turns one label of code points into Punycode: the ASCII characters first, then digits that say
 * where each other character is inserted. The encoder takes the non-ASCII characters in rising
 * order, counts in delta the insertion states passed since the last one, writes delta as a
 * variable-length number, and has adapt retune the digit thresholds.
 */
#include "url/Punycode.h"

#include <cstdint>
#include <limits>

namespace velmo::url {

namespace {

// Parameters of RFC 3492, section 5.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// The caller passes handled + 1 as points, so the division below never meets a zero.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time)
{
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

} // namespace

std::optional<std::string> punycode_encode(const std::vector<char32_t>& label)
{
    std::string output;
    for (char32_t c : label) {
        if (c < 0x80)
            output += static_cast<char>(c);
    }
    const auto basic = static_cast<std::uint32_t>(output.size());
    std::uint32_t handled = basic;
    if (basic > 0)
        output += '-';

    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    while (handled < label.size()) {
        std::uint32_t m = kMax;
        for (char32_t c : label) {
            if (c >= n && c < m)
                m = c;
        }
        // Tested before multiplying, since the product below would wrap silently in 32 bits.
        if (m - n > (kMax - delta) / (handled + 1))
            return std::nullopt;
        // For "bücher", n goes from 0x80 to 0xFC with 5 letters handled: 124 * 6 = 744, and the
        // "b" before the "ü" makes it 745.
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t)
                    break;
                // Here 745 gives digit 10 ("k") and leaves 21, which gives "v" and leaves 0,
                // written last as "a".
                output += encode_digit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            output += encode_digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

} // namespace velmo::url
