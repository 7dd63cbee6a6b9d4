#include "commands/Base64.h"

#include <array>
#include <cstdint>

namespace velmo::commands {

namespace {

// Symbols map to their 6-bit value; everything else has the top bit set, so
// one test on four looked-up values tells whether a quantum is plain.
constexpr std::uint8_t kSkip = 0x80;
constexpr std::uint8_t kEnd = 0x81;
constexpr std::uint8_t kBad = 0xFF;
constexpr std::uint8_t kNotSymbol = 0xC0;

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
            const std::uint32_t a = kTable[in[0]], b = kTable[in[1]], c = kTable[in[2]], d = kTable[in[3]];
            if ((a | b | c | d) & kNotSymbol)
                break;
            const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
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
