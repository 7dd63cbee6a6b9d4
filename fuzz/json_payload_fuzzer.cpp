// The invoke payload parser against the general JSON parser: both accept the
// same texts and give the same values, number kinds included (nesting deeper
// than the payload parser's limit, and raw NUL bytes, aside).

#include "shell/api/JsonParser.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

int depth_of(std::string_view text)
{
    int depth = 0, deepest = 0;
    for (char c : text) {
        if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

bool same_kinds(const nlohmann::json& a, const nlohmann::json& b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same_kinds(*it, *other))
                return false;
        }
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_kinds(a[i], b[i]))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto fast = velmo::shell::parse_json_payload(text);
    // The general parser takes a NUL byte for the end of its input; payload
    // texts arrive as GVariant strings and never hold one.
    if (depth_of(text) > velmo::shell::kMaxJsonDepth || text.find('\0') != std::string_view::npos)
        return 0;
    auto general = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (general.is_discarded() != !fast.has_value()) {
        std::fprintf(stderr, "the parsers disagree on whether the text is JSON\n");
        std::abort();
    }
    if (fast && (*fast != general || !same_kinds(*fast, general))) {
        std::fprintf(stderr, "the parsers read different values\n");
        std::abort();
    }
    return 0;
}
