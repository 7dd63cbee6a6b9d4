#include "commands/Base64.h"

#include <array>
#include <cstdint>

namespace velmo::commands {

namespace {

// Symbols map to their 6-bit value; the skipped bytes, the end and
// everything else to markers above 63.
constexpr std::uint8_t kSkip = 0x80;
constexpr std::uint8_t kEnd = 0x81;
constexpr std::uint8_t kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table()
{
    std::array<std::uint8_t, 256> table {};
    for (auto& entry : table)
        entry = kBad;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    for (unsigned char c : {'\t', '\n', '\r', ' '})
        table[c] = kSkip;
    table['='] = kEnd;
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// The same values already shifted into their place in a 24-bit quantum, for
// the fast path; anything but a symbol sets bit 24, so one compare after
// OR-ing four of them tells whether the quantum is plain.
constexpr std::uint32_t kNotPlain = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_shifted_table(int shift)
{
    std::array<std::uint32_t, 256> table {};
    for (std::size_t c = 0; c < 256; ++c)
        table[c] = kTable[c] < 64 ? static_cast<std::uint32_t>(kTable[c]) << shift : kNotPlain;
    return table;
}

constexpr std::array<std::uint32_t, 256> kShifted18 = make_shifted_table(18);
constexpr std::array<std::uint32_t, 256> kShifted12 = make_shifted_table(12);
constexpr std::array<std::uint32_t, 256> kShifted6 = make_shifted_table(6);
constexpr std::array<std::uint32_t, 256> kShifted0 = make_shifted_table(0);

} // namespace

Result<std::string> decode_base64(std::string_view text)
{
    std::string decoded;
    decoded.resize(base64_decoded_capacity(text.size()));
    auto* out = reinterpret_cast<unsigned char*>(decoded.data());
    auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = in + text.size();

    std::uint32_t pending = 0; // bits not yet output, in the low `pending_bits`
    int pending_bits = 0;
    while (in < end) {
        // Whole quanta while nothing is pending: four symbols, three bytes.
        while (pending_bits == 0 && end - in >= 4) {
            const std::uint32_t bits = kShifted18[in[0]] | kShifted12[in[1]] | kShifted6[in[2]] | kShifted0[in[3]];
            if (bits >= kNotPlain)
                break;
            out[0] = static_cast<unsigned char>(bits >> 16);
            out[1] = static_cast<unsigned char>(bits >> 8);
            out[2] = static_cast<unsigned char>(bits);
            out += 3;
            in += 4;
        }
        if (in == end)
            break;

        // One byte at a time across whitespace, the end and the tail.
        const std::uint8_t value = kTable[*in++];
        if (value < 64) {
            pending = (pending << 6) | value;
            pending_bits += 6;
            if (pending_bits >= 8) {
                pending_bits -= 8;
                *out++ = static_cast<unsigned char>(pending >> pending_bits);
                pending &= (1u << pending_bits) - 1;
            }
        } else if (value == kSkip) {
            continue;
        } else if (value == kEnd) {
            break;
        } else {
            return fail(std::string("bad base64"));
        }
    }
    decoded.resize(static_cast<std::size_t>(out - reinterpret_cast<unsigned char*>(decoded.data())));
    return decoded;
}

} // namespace velmo::commands
