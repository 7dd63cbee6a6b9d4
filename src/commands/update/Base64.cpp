#include "commands/update/Base64.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Sixteen symbols at a time with SSSE3 (W. Mula's nibble-lookup method):
// classify every byte through two 16-entry tables, stop at the first block
// that holds anything but plain symbols and leave it to the scalar code,
// which knows about white space, "=" and errors. Each block stores 16
// bytes of which 12 are output; the caller leaves room for the other four.
__attribute__((target("ssse3"))) void decode_plain_blocks(const unsigned char*& in, const unsigned char* end,
                                                          unsigned char*& out)
{
    const __m128i lut_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                         0x1B, 0x1B, 0x1A);
    const __m128i lut_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                         0x10, 0x10, 0x10);
    const __m128i lut_roll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask_2f = _mm_set1_epi8(0x2f);
    const __m128i pack_pairs = _mm_set1_epi32(0x01400140);
    const __m128i pack_quads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

    while (end - in >= 24) {
        const __m128i symbols = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i hi_nibbles = _mm_and_si128(_mm_srli_epi32(symbols, 4), mask_2f);
        const __m128i lo_nibbles = _mm_and_si128(symbols, mask_2f);
        const __m128i lo = _mm_shuffle_epi8(lut_lo, lo_nibbles);
        const __m128i hi = _mm_shuffle_epi8(lut_hi, hi_nibbles);
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128())) != 0)
            return;
        const __m128i is_slash = _mm_cmpeq_epi8(symbols, mask_2f);
        const __m128i roll = _mm_shuffle_epi8(lut_roll, _mm_add_epi8(is_slash, hi_nibbles));
        const __m128i values = _mm_add_epi8(symbols, roll);
        const __m128i pairs = _mm_maddubs_epi16(values, pack_pairs);
        const __m128i quads = _mm_madd_epi16(pairs, pack_quads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(quads, order));
        in += 16;
        out += 12;
    }
}

bool has_ssse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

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
#if defined(__x86_64__)
        if (pending_bits == 0 && has_ssse3())
            decode_plain_blocks(in, end, out);
#endif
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
