#pragma once

// Reads the web platform's JSON test data in tests/url/data/.

#include "TestSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::url::testing_data {

namespace detail {

inline int surrogate_kind(std::string_view text, std::size_t at) // 1 high, 2 low, 0 neither
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return 0;
    const unsigned value = std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16);
    if (value >= 0xD800 && value <= 0xDBFF)
        return 1;
    if (value >= 0xDC00 && value <= 0xDFFF)
        return 2;
    return 0;
}

} // namespace detail

// JavaScript strings may hold lone surrogates, which no UTF-8 text can; the
// data uses them to test what a page passes in. A browser turns each into
// U+FFFD on its way to the URL code, so the loader does the same with the
// "\uD83D" escapes that stand alone, and keeps the paired ones.
inline std::string replace_lone_surrogate_escapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        const int kind = detail::surrogate_kind(text, i);
        if (kind == 1 && detail::surrogate_kind(text, i + 6) == 2) {
            out.append(text.substr(i, 12));
            i += 12;
        } else if (kind != 0) {
            out += "\\uFFFD";
            i += 6;
        } else {
            // Any other escape, "\\" included, is copied whole so that an
            // escaped backslash never starts a "\u" here.
            out.append(text.substr(i, 2));
            i += 2;
        }
    }
    return out;
}

inline nlohmann::json load(const std::string& name)
{
    const std::string path = std::string(test::kUrlTestDataDirectory) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
}

// One test object of a data file, numbered in the file's order.
struct Case {
    std::size_t index;
    nlohmann::json data;
};

// Only the number: the inputs hold bytes that would garble the test list.
inline void PrintTo(const Case& c, std::ostream* out)
{
    *out << "case " << c.index;
}

// The test objects of a data file; strings between them are section comments.
inline std::vector<Case> load_cases(const std::string& name)
{
    std::vector<Case> cases;
    for (const auto& entry : load(name)) {
        if (entry.is_object())
            cases.push_back({cases.size(), entry});
    }
    return cases;
}

// A printable, ASCII-only rendering of a test input for test names and
// messages: "http://\u{FF27}o.com".
inline std::string printable(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

} // namespace velmo::url::testing_data
