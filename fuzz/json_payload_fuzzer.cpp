// The invoke payload parser against the general JSON parser: both accept the
// same texts and give the same values, number kinds included (raw NUL bytes
// aside), but for what the payload parser keeps otherwise on purpose: an
// integer past the 64-bit range stays an integer of the same value, and a
// container nested deeper than it keeps is skipped.

#include "api/JsonParser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool is_hex4(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return false;
    for (std::size_t i = at; i < at + 4; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

unsigned hex4(std::string_view text, std::size_t at)
{
    return static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
}

// The text with every escaped lone surrogate written as \ufffd, which is
// how the payload parser reads them and the general parser refuses them.
std::string with_lone_surrogates_replaced(std::string_view text)
{
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
            out += c;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        if (text[i + 1] != 'u' || !is_hex4(text, i + 2)) {
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        const unsigned code = hex4(text, i + 2);
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        const bool low = code >= 0xDC00 && code <= 0xDFFF;
        const bool paired = high && i + 11 < text.size() + 0 && text.substr(i + 6, 2) == "\\u" && is_hex4(text, i + 8)
            && hex4(text, i + 8) >= 0xDC00 && hex4(text, i + 8) <= 0xDFFF;
        if (paired) {
            out += text.substr(i, 12);
            i += 11;
        } else if (high || low) {
            out += "\\ufffd";
            i += 5;
        } else {
            out += text.substr(i, 6);
            i += 5;
        }
    }
    return out;
}

// `fast`, found at `depth` (the number of containers around it), against
// the general parser's reading of the same text.
bool agrees(const nlohmann::json& fast, const nlohmann::json& general, int depth)
{
    if (velmo::api::is_skipped(fast))
        return depth >= velmo::api::kMaxJsonDepth && general.is_structured();
    if (velmo::api::is_long_integer(fast)) {
        const std::string_view text = velmo::api::long_integer_text(fast);
        return general.is_number_float() && text.find_first_of(".eE") == std::string_view::npos
            && velmo::api::long_integer_value(fast) == general.get<double>();
    }
    if (fast.type() != general.type() || fast.size() != general.size())
        return false;
    if (fast.is_object()) {
        for (auto it = fast.begin(); it != fast.end(); ++it) {
            auto other = general.find(it.key());
            if (other == general.end() || !agrees(*it, *other, depth + 1))
                return false;
        }
        return true;
    }
    if (fast.is_array()) {
        for (std::size_t i = 0; i < fast.size(); ++i) {
            if (!agrees(fast[i], general[i], depth + 1))
                return false;
        }
        return true;
    }
    return fast == general;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto fast = velmo::api::parse_json_payload(text);
    // The general parser takes a NUL byte for the end of its input; payload
    // texts arrive as GVariant strings and never hold one.
    if (text.find('\0') != std::string_view::npos)
        return 0;
    const std::string expected_text = with_lone_surrogates_replaced(text);
    auto general = nlohmann::json::parse(expected_text.begin(), expected_text.end(), nullptr, false);
    if (general.is_discarded() != !fast.has_value()) {
        std::fprintf(stderr, "the parsers disagree on whether the text is JSON\n");
        std::abort();
    }
    if (fast && !agrees(*fast, general, 0)) {
        std::fprintf(stderr, "the parsers read different values\n");
        std::abort();
    }
    return 0;
}
