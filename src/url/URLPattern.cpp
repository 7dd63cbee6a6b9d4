#include "url/URLPattern.h"

#include <charconv>
#include <optional>
#include <span>

// The URL Pattern standard compiles each component into a regular
// expression. The patterns this program needs are built from fixed text and
// two kinds of wildcard, so each component is kept as a list of parts and
// matched directly; that needs no regular-expression engine and allocates
// nothing while matching.

namespace velmo::url {

namespace {

using Component = URLPattern::Component;
using Part = URLPattern::Part;
using ComponentPattern = URLPattern::ComponentPattern;

// ---------------------------------------------------------------------------
// Tokenizer

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };
enum class TokenizePolicy { Strict, Lenient };

struct Token {
    TokenType type;
    std::size_t index; // byte offset of the token in the input
    std::string_view value;
};

bool is_ascii(char32_t c) { return c < 0x80; }
bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Group names are ASCII here: letters, digits, "$" and "_", not starting
// with a digit. The standard also allows non-ASCII identifier characters.
bool is_valid_name_code_point(char32_t c, bool first)
{
    if (is_ascii_alpha(c) || c == '$' || c == '_')
        return true;
    return !first && is_ascii_digit(c);
}

class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : m_input(input), m_policy(policy) {}

    Result<std::vector<Token>> run()
    {
        while (m_index < m_input.size()) {
            seek_and_get_next_code_point(m_index);
            if (!tokenize_one())
                return fail(std::string(m_error));
        }
        add_token(TokenType::End, m_index, m_index, 0);
        return std::move(m_tokens);
    }

private:
    // One token starting at m_index, whose first code point has been read.
    // False on an error under the strict policy.
    bool tokenize_one()
    {
        switch (m_code_point) {
        case '*':
            add_token_with_default_position_and_length(TokenType::Asterisk);
            return true;
        case '+':
        case '?':
            add_token_with_default_position_and_length(TokenType::OtherModifier);
            return true;
        case '\\':
            return tokenize_escape();
        case '{':
            add_token_with_default_position_and_length(TokenType::Open);
            return true;
        case '}':
            add_token_with_default_position_and_length(TokenType::Close);
            return true;
        case ':':
            return tokenize_name();
        case '(':
            return tokenize_regexp();
        default:
            add_token_with_default_position_and_length(TokenType::Char);
            return true;
        }
    }

    bool tokenize_escape()
    {
        if (m_next_index == m_input.size())
            return tokenizing_error(m_next_index, m_index, "a trailing \"\\\" escapes nothing");
        std::size_t escaped_index = m_next_index;
        get_next_code_point();
        add_token(TokenType::EscapedChar, m_next_index, escaped_index, m_next_index - escaped_index);
        return true;
    }

    bool tokenize_name()
    {
        std::size_t name_position = m_next_index;
        std::size_t name_start = name_position;
        while (name_position < m_input.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(m_code_point, name_position == name_start))
                break;
            name_position = m_next_index;
        }
        if (name_position <= name_start)
            return tokenizing_error(name_start, m_index, "\":\" is not followed by a group name");
        add_token(TokenType::Name, name_position, name_start, name_position - name_start);
        return true;
    }

    // A regular-expression group: balanced parentheses, ASCII only, nested
    // groups only non-capturing. The pattern parser decides what to do with it.
    bool tokenize_regexp()
    {
        int depth = 1;
        std::size_t regexp_position = m_next_index;
        std::size_t regexp_start = regexp_position;
        const char* bad = "malformed \"(...)\" group";
        while (regexp_position < m_input.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (!is_ascii(m_code_point))
                return tokenizing_error(regexp_start, m_index, bad);
            if (regexp_position == regexp_start && m_code_point == '?')
                return tokenizing_error(regexp_start, m_index, bad);
            if (m_code_point == '\\') {
                if (m_next_index == m_input.size())
                    return tokenizing_error(regexp_start, m_index, bad);
                get_next_code_point();
                if (!is_ascii(m_code_point))
                    return tokenizing_error(regexp_start, m_index, bad);
                regexp_position = m_next_index;
                continue;
            }
            if (m_code_point == ')') {
                if (--depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (m_code_point == '(') {
                ++depth;
                if (m_next_index == m_input.size())
                    return tokenizing_error(regexp_start, m_index, bad);
                std::size_t temporary_position = m_next_index;
                get_next_code_point();
                if (m_code_point != '?')
                    return tokenizing_error(regexp_start, m_index, bad);
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        if (depth != 0)
            return tokenizing_error(regexp_start, m_index, "unbalanced \"(\"");
        std::size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return tokenizing_error(regexp_start, m_index, "empty \"()\" group");
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return true;
    }

    // Strict: the error ends tokenizing. Lenient: the offending text becomes
    // an invalid-char token and tokenizing goes on after it.
    bool tokenizing_error(std::size_t next_position, std::size_t value_position, const char* what)
    {
        if (m_policy == TokenizePolicy::Strict) {
            m_error = what;
            return false;
        }
        add_token(TokenType::InvalidChar, next_position, value_position, next_position - value_position);
        return true;
    }

    void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length)
    {
        m_tokens.push_back({type, m_index, m_input.substr(value_position, value_length)});
        m_index = next_position;
    }

    void add_token_with_default_position_and_length(TokenType type)
    {
        add_token(type, m_next_index, m_index, m_next_index - m_index);
    }

    void seek_and_get_next_code_point(std::size_t index)
    {
        m_next_index = index;
        get_next_code_point();
    }

    // Reads the UTF-8 code point at m_next_index and steps past it. A byte
    // that does not start a well-formed sequence counts as one code point.
    void get_next_code_point()
    {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m_input[i]); };
        unsigned char lead = byte(m_next_index);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || m_next_index + length > m_input.size()) {
            m_code_point = 0xFFFD;
            m_next_index += 1;
            return;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(m_next_index + i) & 0xC0) != 0x80) {
                m_code_point = 0xFFFD;
                m_next_index += 1;
                return;
            }
            c = (c << 6) | (byte(m_next_index + i) & 0x3F);
        }
        m_code_point = c;
        m_next_index += length;
    }

    std::string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    std::size_t m_index = 0;
    std::size_t m_next_index = 0;
    char32_t m_code_point = 0;
    const char* m_error = "";
};

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy)
{
    return Tokenizer(input, policy).run();
}

// ---------------------------------------------------------------------------
// Canonicalisation of fixed text, per component

using Encoder = Result<std::string> (*)(std::string_view);

bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c)
{
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c)
{
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c)
{
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c)
{
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']')
        || c == '|';
}

void percent_encode_into(std::string& out, std::string_view text, bool (*in_set)(unsigned char))
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (in_set(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

std::string percent_encode(std::string_view text, bool (*in_set)(unsigned char))
{
    std::string out;
    percent_encode_into(out, text, in_set);
    return out;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Result<std::string> canonicalize_protocol(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        bool ok = is_ascii_alpha(c) || (i > 0 && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return fail("bad scheme \"" + std::string(value) + "\"");
        out += ascii_lower(c);
    }
    return out;
}

Result<std::string> canonicalize_userinfo(std::string_view value)
{
    return percent_encode(value, in_userinfo_set);
}

bool is_forbidden_domain_code_point(unsigned char c)
{
    switch (c) {
    case ' ': case '#': case '/': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '^': case '|': case '%': case 0x7F:
        return true;
    default:
        return c < 0x20;
    }
}

// The host parser's treatment of an ASCII domain: percent-decoding, then
// lower-casing, with the code points a domain may not hold rejected (where the
// parser would cut the text at a ":" or "/", a pattern is better refused).
// Non-ASCII names are refused: write them in their ASCII ("xn--") form.
// IPv4 addresses are taken as written, not normalised.
Result<std::string> canonicalize_hostname(std::string_view value)
{
    std::string decoded = percent_decode(value);
    std::string out;
    for (char ch : decoded) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
            return fail("non-ASCII host \"" + std::string(value) + "\"");
        if (is_forbidden_domain_code_point(c))
            return fail("bad host \"" + std::string(value) + "\"");
        out += ascii_lower(ch);
    }
    return out;
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value)
{
    std::string out;
    for (char c : value) {
        if (hex_value(c) < 0 && c != '[' && c != ']' && c != ':')
            return fail("bad IPv6 host \"" + std::string(value) + "\"");
        out += ascii_lower(c);
    }
    return out;
}

// Digits only (the URL parser would silently drop anything after them).
Result<std::string> canonicalize_port(std::string_view value)
{
    if (value.empty())
        return std::string();
    unsigned port = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (ec != std::errc() || end != value.data() + value.size() || port > 65535 || !is_ascii_digit(value[0]))
        return fail("bad port \"" + std::string(value) + "\"");
    return std::to_string(port);
}

bool is_single_dot_segment(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot_segment(std::string_view s)
{
    if (s.size() < 2 || s.size() > 6)
        return false;
    auto dot = [](std::string_view p) { return p == "." || p == "%2e" || p == "%2E"; };
    for (std::size_t split = 1; split < s.size(); ++split) {
        if (dot(s.substr(0, split)) && dot(s.substr(split)))
            return true;
    }
    return false;
}

// The path of a special URL: segments split at "/" or "\", dot segments
// resolved, each segment percent-encoded. Text that does not start with "/"
// is parsed behind a "/-" placeholder segment so that it stays relative.
Result<std::string> canonicalize_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    bool leading_slash = value[0] == '/';
    std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
    std::vector<std::string> segments;
    std::string_view rest = std::string_view(modified).substr(1);
    while (true) {
        std::size_t end = rest.find_first_of("/\\");
        std::string_view segment = rest.substr(0, end);
        bool at_end = end == std::string_view::npos;
        if (is_double_dot_segment(segment)) {
            if (!segments.empty())
                segments.pop_back();
            if (at_end)
                segments.emplace_back();
        } else if (is_single_dot_segment(segment)) {
            if (at_end)
                segments.emplace_back();
        } else {
            segments.push_back(percent_encode(segment, in_path_set));
        }
        if (at_end)
            break;
        rest = rest.substr(end + 1);
    }
    std::string out;
    for (const auto& segment : segments)
        out += '/' + segment;
    if (leading_slash)
        return out;
    // Drop the placeholder again; a ".." may have taken it away already
    // ("x/.." leaves only "/").
    return out.size() >= 2 ? out.substr(2) : std::string();
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value)
{
    return percent_encode(value, in_c0_control_set);
}

Result<std::string> canonicalize_search(std::string_view value)
{
    return percent_encode(value, in_special_query_set);
}

Result<std::string> canonicalize_hash(std::string_view value)
{
    return percent_encode(value, in_fragment_set);
}

// ---------------------------------------------------------------------------
// Pattern strings: one component's text into parts

struct Options {
    char delimiter; // '\0' for none
    char prefix;    // '\0' for none
};
constexpr Options kDefaultOptions {'\0', '\0'};
constexpr Options kHostnameOptions {'.', '\0'};
constexpr Options kPathnameOptions {'/', '/'};

// The regular expression that a segment wildcard stands for; a "(...)" group
// spelling exactly this is a segment wildcard too.
std::string segment_wildcard_regexp(const Options& options)
{
    if (options.delimiter == '\0')
        return "[^]+?";
    std::string escaped = std::string_view(".+*?^${}()[]|/\\").find(options.delimiter) != std::string_view::npos
        ? std::string {'\\', options.delimiter}
        : std::string {options.delimiter};
    return "[^" + escaped + "]+?";
}

class PatternParser {
public:
    PatternParser(const std::vector<Token>& tokens, const Options& options, Encoder encode)
        : m_tokens(tokens), m_options(options), m_encode(encode), m_segment_wildcard(segment_wildcard_regexp(options))
    {
    }

    Result<std::vector<Part>> run()
    {
        while (m_index < m_tokens.size() && m_error.empty())
            parse_one();
        if (!m_error.empty())
            return fail(std::string(m_error));
        return std::move(m_parts);
    }

private:
    void parse_one()
    {
        const Token* char_token = try_consume(TokenType::Char);
        const Token* name_token = try_consume(TokenType::Name);
        const Token* wildcard_token = try_consume_regexp_or_wildcard(name_token);
        if (name_token || wildcard_token) {
            // A wildcard or group right after a character: the character is its
            // prefix only when it is the component's prefix code point ("/").
            std::string prefix = char_token ? std::string(char_token->value) : std::string();
            if (!prefix.empty() && (prefix.size() != 1 || prefix[0] != m_options.prefix)) {
                m_pending_fixed += prefix;
                prefix.clear();
            }
            flush_pending_fixed();
            add_part(prefix, name_token, wildcard_token, "", try_consume_modifier());
            return;
        }
        const Token* fixed_token = char_token ? char_token : try_consume(TokenType::EscapedChar);
        if (fixed_token) {
            m_pending_fixed += fixed_token->value;
            return;
        }
        if (try_consume(TokenType::Open)) {
            std::string prefix = consume_text();
            name_token = try_consume(TokenType::Name);
            wildcard_token = try_consume_regexp_or_wildcard(name_token);
            std::string suffix = consume_text();
            if (!try_consume(TokenType::Close))
                return set_error("unclosed or nested \"{\" group");
            add_part(prefix, name_token, wildcard_token, suffix, try_consume_modifier());
            return;
        }
        flush_pending_fixed();
        if (!try_consume(TokenType::End))
            set_error("unexpected \"" + std::string(m_tokens[m_index].value) + "\"");
    }

    void add_part(const std::string& prefix, const Token* name_token, const Token* wildcard_token,
                  const std::string& suffix, const Token* modifier_token)
    {
        bool optional = false;
        if (modifier_token) {
            if (modifier_token->value != "?")
                return set_error("repeating modifiers (\"*\", \"+\") are not supported");
            optional = true;
        }
        if (!name_token && !wildcard_token && !optional) {
            m_pending_fixed += prefix;
            return;
        }
        flush_pending_fixed();
        if (!name_token && !wildcard_token) {
            if (!prefix.empty())
                push_fixed(prefix, optional);
            return;
        }
        Part part;
        part.optional = optional;
        if (!wildcard_token || (wildcard_token->type == TokenType::Regexp && wildcard_token->value == m_segment_wildcard))
            part.kind = Part::Kind::SegmentWildcard;
        else if (wildcard_token->type == TokenType::Asterisk || wildcard_token->value == ".*")
            part.kind = Part::Kind::FullWildcard;
        else
            return set_error("regular-expression groups are not supported");
        if (name_token) {
            part.name = std::string(name_token->value);
        } else {
            part.name = std::to_string(m_next_numeric_name++);
        }
        for (const Part& other : m_parts) {
            if (other.kind != Part::Kind::FixedText && other.name == part.name)
                return set_error("duplicate group name \"" + part.name + "\"");
        }
        auto encoded_prefix = m_encode(prefix);
        auto encoded_suffix = m_encode(suffix);
        if (!encoded_prefix)
            return set_error(encoded_prefix.error());
        if (!encoded_suffix)
            return set_error(encoded_suffix.error());
        part.prefix = std::move(*encoded_prefix);
        part.suffix = std::move(*encoded_suffix);
        m_parts.push_back(std::move(part));
    }

    void flush_pending_fixed()
    {
        if (m_pending_fixed.empty())
            return;
        push_fixed(m_pending_fixed, false);
        m_pending_fixed.clear();
    }

    void push_fixed(const std::string& text, bool optional)
    {
        auto encoded = m_encode(text);
        if (!encoded)
            return set_error(encoded.error());
        Part part;
        part.kind = Part::Kind::FixedText;
        part.optional = optional;
        part.value = std::move(*encoded);
        m_parts.push_back(std::move(part));
    }

    const Token* try_consume(TokenType type)
    {
        if (m_index >= m_tokens.size() || m_tokens[m_index].type != type)
            return nullptr;
        return &m_tokens[m_index++];
    }

    const Token* try_consume_modifier()
    {
        const Token* token = try_consume(TokenType::OtherModifier);
        return token ? token : try_consume(TokenType::Asterisk);
    }

    const Token* try_consume_regexp_or_wildcard(const Token* name_token)
    {
        const Token* token = try_consume(TokenType::Regexp);
        if (!name_token && !token)
            token = try_consume(TokenType::Asterisk);
        return token;
    }

    std::string consume_text()
    {
        std::string result;
        while (true) {
            const Token* token = try_consume(TokenType::Char);
            if (!token)
                token = try_consume(TokenType::EscapedChar);
            if (!token)
                return result;
            result += token->value;
        }
    }

    void set_error(std::string what)
    {
        if (m_error.empty())
            m_error = std::move(what);
    }

    const std::vector<Token>& m_tokens;
    Options m_options;
    Encoder m_encode;
    std::string m_segment_wildcard;
    std::size_t m_index = 0;
    std::vector<Part> m_parts;
    std::string m_pending_fixed;
    unsigned m_next_numeric_name = 0;
    std::string m_error;
};

Result<ComponentPattern> compile_component(std::string_view text, Encoder encode, const Options& options)
{
    auto tokens = tokenize(text, TokenizePolicy::Strict);
    if (!tokens)
        return fail(tokens.error());
    auto parts = PatternParser(*tokens, options, encode).run();
    if (!parts)
        return fail(parts.error());
    ComponentPattern component;
    component.parts = std::move(*parts);
    component.delimiter = options.delimiter;
    component.matches_anything = component.parts.size() == 1 && component.parts[0].kind == Part::Kind::FullWildcard
        && component.parts[0].prefix.empty() && component.parts[0].suffix.empty();
    return component;
}

// ---------------------------------------------------------------------------
// Special schemes

struct SpecialScheme {
    std::string_view name;
    std::string_view default_port; // "" for none
};
constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", "21"}, {"file", ""}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"},
};

bool matches_a_special_scheme(const ComponentPattern& protocol)
{
    for (const auto& scheme : kSpecialSchemes) {
        if (protocol.matches(scheme.name))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Constructor strings: "https://*.example.com/path" into component texts

using ComponentTexts = std::array<std::optional<std::string>, URLPattern::kComponentCount>;

std::optional<std::string>& at(ComponentTexts& texts, Component c) { return texts[static_cast<std::size_t>(c)]; }

class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::string_view input) : m_input(input) {}

    Result<ComponentTexts> run()
    {
        auto tokens = tokenize(m_input, TokenizePolicy::Lenient);
        if (!tokens)
            return fail(tokens.error());
        m_tokens = std::move(*tokens);

        while (m_token_index < m_tokens.size()) {
            m_token_increment = 1;
            if (m_tokens[m_token_index].type == TokenType::End) {
                // At the end: text that never named a scheme is a path, a
                // search or a hash; an authority without "@" is a host.
                if (m_state == State::Init) {
                    rewind();
                    if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else
                        change_state(State::Pathname, 0);
                    m_token_index += m_token_increment;
                    continue;
                }
                if (m_state == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            // Inside "{...}" nothing separates components.
            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            if (m_group_depth > 0) {
                if (is_group_close()) {
                    --m_group_depth;
                } else {
                    m_token_index += m_token_increment;
                    continue;
                }
            }
            if (auto error = step(); !error.empty())
                return fail(error);
            m_token_index += m_token_increment;
        }
        // A host without a port stands for the scheme's default port only.
        if (at(m_result, Component::Hostname) && !at(m_result, Component::Port))
            at(m_result, Component::Port) = std::string();
        return std::move(m_result);
    }

private:
    enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

    // One token in the current state; an error text, or "" to go on.
    std::string step()
    {
        switch (m_state) {
        case State::Init:
            if (is_protocol_suffix())
                rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            if (is_protocol_suffix()) {
                if (auto error = compute_protocol_matches_special_scheme(); !error.empty())
                    return error;
                // "scheme://" always has an authority; a special scheme has
                // one even without the slashes.
                State next = State::Pathname;
                std::size_t skip = 1;
                if (next_is_authority_slashes()) {
                    next = State::Authority;
                    skip = 3;
                } else if (m_protocol_matches_special_scheme) {
                    next = State::Authority;
                }
                change_state(next, skip);
            }
            break;
        case State::Authority:
            if (is_identity_terminator())
                rewind_and_set_state(State::Username);
            else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (is_password_prefix())
                change_state(State::Password, 1);
            else if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            if (is_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            else if (is_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(State::Port, 1);
            else if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Port:
            if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Pathname:
            if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
            break;
        case State::Done:
            broken_invariant("URL pattern parser stepped past the end");
        }
        return {};
    }

    static std::optional<Component> component_of(State state)
    {
        switch (state) {
        case State::Protocol: return Component::Protocol;
        case State::Username: return Component::Username;
        case State::Password: return Component::Password;
        case State::Hostname: return Component::Hostname;
        case State::Port: return Component::Port;
        case State::Pathname: return Component::Pathname;
        case State::Search: return Component::Search;
        case State::Hash: return Component::Hash;
        default: return std::nullopt;
        }
    }

    void change_state(State new_state, std::size_t skip)
    {
        if (auto component = component_of(m_state))
            at(m_result, *component) = make_component_string();
        if (m_state != State::Init && new_state != State::Done)
            fill_skipped_components(new_state);
        m_state = new_state;
        m_token_index += skip;
        m_component_start = m_token_index;
        m_token_increment = 0;
    }

    // Components that the text jumps over are empty, not wildcards:
    // "https://host/?q" has the empty port and the path "/".
    void fill_skipped_components(State new_state)
    {
        auto before = [&](State s) { return m_state <= s; };
        bool to_port_or_later = new_state >= State::Port;
        if (before(State::Password) && to_port_or_later && !at(m_result, Component::Hostname))
            at(m_result, Component::Hostname) = std::string();
        bool to_search_or_hash = new_state == State::Search || new_state == State::Hash;
        if (before(State::Port) && to_search_or_hash && !at(m_result, Component::Pathname))
            at(m_result, Component::Pathname) = m_protocol_matches_special_scheme ? "/" : "";
        if (before(State::Pathname) && new_state == State::Hash && !at(m_result, Component::Search))
            at(m_result, Component::Search) = std::string();
    }

    void rewind()
    {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    void rewind_and_set_state(State state)
    {
        rewind();
        m_state = state;
    }

    const Token& safe_token(std::size_t index) const
    {
        return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
    }

    // A separator only counts when written as plain text, not as pattern syntax.
    bool is_non_special_pattern_char(std::size_t index, std::string_view value) const
    {
        const Token& token = safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar
            || token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const
    {
        return is_non_special_pattern_char(m_token_index + 1, "/") && is_non_special_pattern_char(m_token_index + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }

    // "?" right after a group or wildcard is the optional modifier, not the
    // start of the query.
    bool is_search_prefix() const
    {
        if (is_non_special_pattern_char(m_token_index, "?"))
            return true;
        if (m_tokens[m_token_index].value != "?")
            return false;
        if (m_token_index == 0)
            return true;
        TokenType previous = safe_token(m_token_index - 1).type;
        return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close
            && previous != TokenType::Asterisk;
    }

    std::string make_component_string() const
    {
        std::size_t start = safe_token(m_component_start).index;
        std::size_t end = m_tokens[m_token_index].index;
        return std::string(m_input.substr(start, end - start));
    }

    std::string compute_protocol_matches_special_scheme()
    {
        auto protocol = compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
        if (!protocol)
            return protocol.error();
        m_protocol_matches_special_scheme = matches_a_special_scheme(*protocol);
        return {};
    }

    std::string_view m_input;
    std::vector<Token> m_tokens;
    ComponentTexts m_result;
    std::size_t m_component_start = 0;
    std::size_t m_token_index = 0;
    std::size_t m_token_increment = 1;
    std::size_t m_group_depth = 0;
    int m_hostname_ipv6_bracket_depth = 0;
    bool m_protocol_matches_special_scheme = false;
    State m_state = State::Init;
};

// ---------------------------------------------------------------------------
// Matching

// Whether `parts` match all of `text`. Fixed text must match where it stands;
// a wildcard tries each length it may take, longest first, and only a
// wildcard followed by more parts ever needs more than one try.
bool match_parts(std::span<const Part> parts, std::string_view text, char delimiter)
{
    if (parts.empty())
        return text.empty();
    const Part& part = parts.front();
    auto rest = parts.subspan(1);
    if (part.optional && match_parts(rest, text, delimiter))
        return true;
    if (part.kind == Part::Kind::FixedText)
        return text.starts_with(part.value) && match_parts(rest, text.substr(part.value.size()), delimiter);

    if (!text.starts_with(part.prefix))
        return false;
    std::string_view body = text.substr(part.prefix.size());
    bool segment = part.kind == Part::Kind::SegmentWildcard;
    std::size_t shortest = segment ? 1 : 0;
    std::size_t longest = body.size();
    if (segment && delimiter != '\0')
        longest = std::min(longest, body.find(delimiter));
    if (rest.empty()) {
        // Nothing follows: the wildcard must end right before the suffix.
        if (body.size() < part.suffix.size())
            return false;
        std::size_t length = body.size() - part.suffix.size();
        return length >= shortest && length <= longest && body.substr(length) == part.suffix;
    }
    for (std::size_t length = longest + 1; length-- > shortest;) {
        std::string_view tail = body.substr(length);
        if (tail.starts_with(part.suffix) && match_parts(rest, tail.substr(part.suffix.size()), delimiter))
            return true;
    }
    return false;
}

// A component's text built into a buffer on the stack, spilling to the heap
// only when it does not fit.
class ComponentText {
public:
    void append(std::string_view piece)
    {
        if (m_heap.empty() && m_size + piece.size() <= sizeof m_inline) {
            piece.copy(m_inline + m_size, piece.size());
            m_size += piece.size();
            return;
        }
        if (m_heap.empty())
            m_heap.assign(m_inline, m_size);
        m_heap += piece;
    }
    std::string_view view() const { return m_heap.empty() ? std::string_view(m_inline, m_size) : m_heap; }

private:
    char m_inline[512];
    std::size_t m_size = 0;
    std::string m_heap;
};

void build_pathname(const URL& url, ComponentText& out)
{
    if (url.has_opaque_path()) {
        out.append(std::get<URL::OpaquePath>(url.path));
        return;
    }
    for (const auto& segment : std::get<URL::Segments>(url.path)) {
        out.append("/");
        out.append(segment);
    }
}

bool hostname_matches(const ComponentPattern& pattern, const URL& url)
{
    if (!url.host)
        return pattern.matches("");
    const auto& value = url.host->value();
    if (auto* domain = std::get_if<Host::Domain>(&value))
        return pattern.matches(domain->name);
    if (auto* opaque = std::get_if<Host::Opaque>(&value))
        return pattern.matches(opaque->text);
    if (url.host->is_empty())
        return pattern.matches("");
    return pattern.matches(url.host->serialize());
}

bool port_matches(const ComponentPattern& pattern, const URL& url)
{
    if (!url.port)
        return pattern.matches("");
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *url.port);
    return pattern.matches(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// "https://host:443" is "https://host": the parser never keeps a default port.
void drop_default_port(std::string_view protocol, std::string& port)
{
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        return;
    std::string lower;
    for (char c : protocol)
        lower += ascii_lower(c);
    std::string_view number = port;
    while (number.size() > 1 && number.front() == '0')
        number.remove_prefix(1);
    for (const auto& scheme : kSpecialSchemes) {
        if (lower == scheme.name && !scheme.default_port.empty() && number == scheme.default_port)
            port.clear();
    }
}

std::string describe_error(std::string_view pattern, std::string_view what)
{
    return "invalid URL pattern \"" + std::string(pattern) + "\": " + std::string(what);
}

} // namespace

bool URLPattern::ComponentPattern::matches(std::string_view text) const
{
    return matches_anything || match_parts(parts, text, delimiter);
}

Result<URLPattern> URLPattern::from_constructor_string(std::string_view input)
{
    auto parsed = ConstructorStringParser(input).run();
    if (!parsed)
        return fail(describe_error(input, parsed.error()));
    ComponentTexts& texts = *parsed;
    // There is no base URL to take a scheme from.
    if (!at(texts, Component::Protocol))
        return fail(describe_error(input, "no scheme"));

    auto& search = at(texts, Component::Search);
    if (search && search->starts_with('?'))
        search->erase(0, 1);
    auto& hash = at(texts, Component::Hash);
    if (hash && hash->starts_with('#'))
        hash->erase(0, 1);

    // Permission rules name sites, not pages: an empty or root path, an empty
    // query or fragment mean "any"; so do the components the text leaves out.
    auto& pathname = at(texts, Component::Pathname);
    if (pathname && (pathname->empty() || *pathname == "/"))
        pathname.reset();
    if (search && search->empty())
        search.reset();
    if (hash && hash->empty())
        hash.reset();
    for (auto& text : texts) {
        if (!text)
            text = "*";
    }

    drop_default_port(*at(texts, Component::Protocol), *at(texts, Component::Port));

    URLPattern pattern;
    pattern.m_text = std::string(input);
    auto compile = [&](Component c, Encoder encode, const Options& options) -> std::string {
        auto compiled = compile_component(*at(texts, c), encode, options);
        if (!compiled)
            return compiled.error();
        pattern.m_components[static_cast<std::size_t>(c)] = std::move(*compiled);
        return {};
    };
    const std::string& hostname = *at(texts, Component::Hostname);
    bool ipv6 = hostname.starts_with('[') || hostname.starts_with("{[") || hostname.starts_with("\\[");

    std::string error = compile(Component::Protocol, canonicalize_protocol, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Username, canonicalize_userinfo, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Password, canonicalize_userinfo, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
                        kHostnameOptions);
    if (error.empty())
        error = compile(Component::Port, canonicalize_port, kDefaultOptions);
    if (error.empty()) {
        bool special = matches_a_special_scheme(pattern.component(Component::Protocol));
        error = special ? compile(Component::Pathname, canonicalize_pathname, kPathnameOptions)
                        : compile(Component::Pathname, canonicalize_opaque_pathname, kDefaultOptions);
    }
    if (error.empty())
        error = compile(Component::Search, canonicalize_search, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Hash, canonicalize_hash, kDefaultOptions);
    if (!error.empty())
        return fail(describe_error(input, error));
    return pattern;
}

bool URLPattern::matches(const URL& url) const
{
    auto of = [&](Component c) -> const ComponentPattern& { return component(c); };
    if (!of(Component::Protocol).matches(url.scheme) || !of(Component::Username).matches(url.username)
        || !of(Component::Password).matches(url.password) || !hostname_matches(of(Component::Hostname), url)
        || !port_matches(of(Component::Port), url))
        return false;
    if (!of(Component::Pathname).matches_anything) {
        ComponentText pathname;
        build_pathname(url, pathname);
        if (!of(Component::Pathname).matches(pathname.view()))
            return false;
    }
    return of(Component::Search).matches(url.query ? std::string_view(*url.query) : std::string_view())
        && of(Component::Hash).matches(url.fragment ? std::string_view(*url.fragment) : std::string_view());
}

} // namespace velmo::url
