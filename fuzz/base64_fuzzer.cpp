// Checks the fast base64 decoder against a plain bit-by-bit one, and the
// properties the chunk command relies on: it fails exactly when a byte before
// the first "=" is neither a symbol nor skipped whitespace, and its output
// always fits the buffer reserved for it.

#include "commands/update/Base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<int> symbol_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return std::nullopt;
}

bool is_skipped(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

struct Reference {
    bool ok = true;
    std::string bytes;
    std::size_t symbols = 0;
};

Reference reference_decode(std::string_view text)
{
    Reference result;
    std::string bits; // one '0' or '1' per bit, oldest first
    for (unsigned char c : text) {
        if (c == '=')
            break;
        if (is_skipped(c))
            continue;
        std::optional<int> value = symbol_value(c);
        if (!value)
            return {false, {}, 0};
        ++result.symbols;
        for (int bit = 5; bit >= 0; --bit)
            bits.push_back(((*value >> bit) & 1) ? '1' : '0');
    }
    for (std::size_t i = 0; i + 8 <= bits.size(); i += 8)
        result.bytes.push_back(static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    return result;
}

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = velmo::commands::decode_base64(text);
    const Reference expected = reference_decode(text);

    if (decoded.ok() != expected.ok)
        broken("success differs from the reference");
    if (!decoded.ok()) {
        if (decoded.error() != "bad base64")
            broken("unexpected failure text");
        return 0;
    }
    if (*decoded != expected.bytes)
        broken("bytes differ from the reference");
    if (decoded->size() != expected.symbols * 6 / 8)
        broken("not every whole byte of the symbols was output");
    if (decoded->size() > velmo::commands::base64_decoded_capacity(size))
        broken("output larger than the reserved buffer");
    return 0;
}
