/*
 * Writes a parsed host back as text by visiting the variant that holds it. Names and opaque hosts
 * come out as stored, while addresses are built from their numbers, and IPv6 gets its brackets
 * here rather than in its own serializer.
 */
#include "url/Host.h"

#include <cstddef>

namespace velmo::url {

namespace {

// https://url.spec.whatwg.org/#concept-ipv4-serializer
std::string serialize_ipv4(std::uint32_t address)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            out += '.';
    }
    return out;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
// The first longest run of two or more zero pieces is written as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces)
{
    // A length of 1 to beat keeps a lone zero piece written as "0", and the start of 8 matches no
    // index when no run is found. The strict comparison below lets the first of two equal runs
    // win.
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }

    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // The piece before the run has already written its colon, so one more makes "::". For
            // 2001:db8:0:0:0:0:0:1 the run starts at 2 with length 5; i becomes 6 and the loop
            // steps to 7.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (pieces[i] >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out += kHex[digit];
                started = true;
            }
        }
        if (i != 7)
            out += ':';
    }
    return out;
}

} // namespace

// https://url.spec.whatwg.org/#concept-host-serializer
std::string Host::serialize() const
{
    struct Serializer {
        std::string operator()(const Domain& d) const { return d.name; }
        std::string operator()(const IPv4& a) const { return serialize_ipv4(a.address); }
        std::string operator()(const IPv6& a) const { return "[" + serialize_ipv6(a.pieces) + "]"; }
        std::string operator()(const Opaque& o) const { return o.text; }
        std::string operator()(const Empty&) const { return {}; }
    };
    return std::visit(Serializer {}, m_value);
}

} // namespace velmo::url
