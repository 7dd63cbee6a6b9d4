#include "api/JsonParser.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velmo::api {

namespace {

using nlohmann::json;

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any byte of `word` is a quote, a backslash, a control character
// or not ASCII: the bytes a string scan has to look at one by one.
bool has_special_byte(std::uint64_t word)
{
    auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
    return has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\')) | below_space | (word & kHighBits);
}

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_p(reinterpret_cast<const unsigned char*>(text.data())), m_end(m_p + text.size())
    {
    }

    std::optional<json> document()
    {
        json value;
        // The general parser skips a byte-order mark; so do we.
        literal("\xEF\xBB\xBF");
        skip_space();
        if (!parse_value(value, 0))
            return std::nullopt;
        skip_space();
        if (m_p != m_end)
            return std::nullopt;
        return value;
    }

private:
    void skip_space()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool consume(char c)
    {
        if (m_p == m_end || *m_p != static_cast<unsigned char>(c))
            return false;
        ++m_p;
        return true;
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
            return false;
        m_p += word.size();
        return true;
    }

    // `depth`: how many arrays and objects hold the value.
    bool parse_value(json& out, int depth)
    {
        if (m_p == m_end)
            return false;
        if ((*m_p == '{' || *m_p == '[') && depth >= kMaxJsonDepth) {
            out = json(json::value_t::discarded);
            return skip_container();
        }
        switch (*m_p) {
        case '{':
            return parse_object(out, depth + 1);
        case '[':
            return parse_array(out, depth + 1);
        default:
            return parse_scalar(out);
        }
    }

    bool parse_scalar(json& out)
    {
        switch (*m_p) {
        case '"': {
            std::string text;
            if (!parse_string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default:
            return parse_number(out);
        }
    }

    bool parse_object(json& out, int depth)
    {
        ++m_p; // '{'
        out = json::object();
        skip_space();
        if (consume('}'))
            return true;
        for (;;) {
            std::string key;
            if (!parse_key(key))
                return false;
            json value;
            if (!parse_value(value, depth))
                return false;
            // A repeated key keeps its last value, as the general parser does.
            out[std::move(key)] = std::move(value);
            skip_space();
            if (consume('}'))
                return true;
            if (!consume(','))
                return false;
            skip_space();
        }
    }

    bool parse_array(json& out, int depth)
    {
        ++m_p; // '['
        out = json::array();
        skip_space();
        if (consume(']'))
            return true;
        for (;;) {
            json value;
            if (!parse_value(value, depth))
                return false;
            out.push_back(std::move(value));
            skip_space();
            if (consume(']'))
                return true;
            if (!consume(','))
                return false;
            skip_space();
        }
    }

    // The number's kind (unsigned, signed or floating point) and its
    // overflow rules are the general parser's, so let it read the token;
    // only an integer it had to make a float of is kept as written.
    bool parse_number(json& out)
    {
        const unsigned char* start = m_p;
        bool integer_text = true;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        while (m_p != m_end
               && ((*m_p >= '0' && *m_p <= '9') || *m_p == '.' || *m_p == 'e' || *m_p == 'E' || *m_p == '+'
                   || *m_p == '-')) {
            integer_text = integer_text && (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'));
            ++m_p;
        }
        if (m_p == start)
            return false;
        out = json::parse(start, m_p, nullptr, false);
        if (out.is_discarded() || !out.is_number())
            return false;
        if (integer_text && out.is_number_float())
            out = json::binary(json::binary_t::container_type(start, m_p), kLongIntegerSubtype);
        return true;
    }

    // Checks the array or object at m_p, however deep, and moves past it,
    // keeping nothing: the containers still open are a stack of their own
    // on the heap, a bit each, so the call stack stays as it is.
    bool skip_container()
    {
        std::vector<bool> in_object; // per open container: an object, or an array
        auto closer = [&] { return in_object.back() ? '}' : ']'; };
        for (;;) {
            // At a value.
            if (m_p == m_end)
                return false;
            if (*m_p == '{' || *m_p == '[') {
                in_object.push_back(*m_p == '{');
                ++m_p;
                skip_space();
                if (!consume(closer())) {
                    if (in_object.back() && !skip_key())
                        return false;
                    continue;
                }
                in_object.pop_back();
            } else if (json ignored; !parse_scalar(ignored)) {
                return false;
            }
            // After a value: close what ends here, then on to the next one.
            for (;;) {
                if (in_object.empty())
                    return true;
                skip_space();
                if (consume(closer())) {
                    in_object.pop_back();
                    continue;
                }
                if (!consume(','))
                    return false;
                skip_space();
                if (in_object.back() && !skip_key())
                    return false;
                break;
            }
        }
    }

    // A member's key (appended to `key`) and its colon, up to its value.
    bool parse_key(std::string& key)
    {
        if (m_p == m_end || *m_p != '"' || !parse_string(key))
            return false;
        skip_space();
        if (!consume(':'))
            return false;
        skip_space();
        return true;
    }

    bool skip_key()
    {
        m_skipped_text.clear();
        return parse_key(m_skipped_text);
    }

    bool parse_hex4(std::uint32_t& code)
    {
        if (m_end - m_p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *m_p++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= c - '0';
            else if (c >= 'a' && c <= 'f')
                code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                code |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    bool parse_escape(std::string& out)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        if (!parse_hex4(code))
            return false;
        // Page strings are UTF-16 and may hold half a surrogate pair, e.g. a
        // text cut to a number of code units in the middle of an emoji;
        // JSON.stringify writes such a half as a lone \u escape. It becomes
        // U+FFFD, as when the engine itself turns such a string into UTF-8,
        // rather than costing the page its whole call.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (auto low = low_surrogate_ahead()) {
                m_p += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            } else {
                code = kReplacementCharacter;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = kReplacementCharacter;
        }
        append_utf8(out, code);
        return true;
    }

    std::optional<std::uint32_t> low_surrogate_ahead()
    {
        if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u')
            return std::nullopt;
        const unsigned char* saved = m_p;
        m_p += 2;
        std::uint32_t low = 0;
        const bool ok = parse_hex4(low) && low >= 0xDC00 && low <= 0xDFFF;
        m_p = saved;
        return ok ? std::optional<std::uint32_t>(low) : std::nullopt;
    }

    bool parse_string(std::string& out)
    {
        ++m_p; // opening quote
        for (;;) {
            const unsigned char* run = m_p;
            while (m_end - m_p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, m_p, 8);
                if (has_special_byte(word))
                    break;
                m_p += 8;
            }
            while (m_p != m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
                ++m_p;
            out.append(reinterpret_cast<const char*>(run), m_p - run);
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                ++m_p;
                if (!parse_escape(out))
                    return false;
            } else if (c < 0x20) {
                return false;
            } else {
                // JSON text is UTF-8: an ill-formed sequence fails the text.
                const std::string_view rest(reinterpret_cast<const char*>(m_p), m_end - m_p);
                const CodePointAt read = code_point_at(rest, 0);
                if (!read.well_formed)
                    return false;
                out.append(rest.substr(0, read.length));
                m_p += read.length;
            }
        }
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
    std::string m_skipped_text; // the key being skipped, kept for its memory
};

} // namespace

std::optional<nlohmann::json> parse_json_payload(std::string_view text)
{
    return Parser(text).document();
}

bool is_long_integer(const json& value)
{
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kLongIntegerSubtype;
}

std::string_view long_integer_text(const json& value)
{
    const auto& digits = value.get_binary();
    return {reinterpret_cast<const char*>(digits.data()), digits.size()};
}

double long_integer_value(const json& value)
{
    return std::strtod(std::string(long_integer_text(value)).c_str(), nullptr);
}

bool is_skipped(const json& value)
{
    return value.is_discarded();
}

// Recursion is bounded: a parsed value is never deeper than kMaxJsonDepth.
PayloadOddity oddity_of(const json& value)
{
    if (is_skipped(value))
        return PayloadOddity::Skipped;
    if (is_long_integer(value))
        return PayloadOddity::LongIntegers;
    PayloadOddity found = PayloadOddity::None;
    if (value.is_structured()) {
        for (const json& element : value) {
            found = std::max(found, oddity_of(element));
            if (found == PayloadOddity::Skipped)
                break;
        }
    }
    return found;
}

json with_long_integers_as_floats(const json& value)
{
    if (is_long_integer(value))
        return long_integer_value(value);
    if (!value.is_structured())
        return value;
    json copy = value.is_object() ? json::object() : json::array();
    if (value.is_object()) {
        for (const auto& [key, element] : value.items())
            copy[key] = with_long_integers_as_floats(element);
    } else {
        for (const json& element : value)
            copy.push_back(with_long_integers_as_floats(element));
    }
    return copy;
}

} // namespace velmo::api
