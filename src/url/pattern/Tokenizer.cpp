/*
 * Splits a pattern string into tokens, from left to right. run reads the first code point of each
 * token and tokenize_one picks the token kind by it, with helpers for escapes, names and "(...)"
 * groups. m_index stays at the start of the current token while m_next_index runs ahead with the
 * reads; add_token stores the token and sets m_index to where the next one starts. Failures go
 * through tokenizing_error, where the policy decides whether to stop or go on.
 */
#include "url/pattern/Tokenizer.h"

#include "base/Utf8.h"
#include "url/CodePoints.h"

namespace velmo::url::pattern {

namespace {

bool is_ascii(char32_t c)
{
    return c < 0x80;
}

// Group names are ASCII here: letters, digits, "$" and "_", not starting
// with a digit. The standard also allows non-ASCII identifier characters.
bool is_valid_name_code_point(char32_t c, bool first)
{
    // Tested before the cast, so the helpers below get only values under 128.
    if (!is_ascii(c))
        return false;
    const int ascii = static_cast<int>(c);
    if (is_ascii_alpha(ascii) || c == '$' || c == '_')
        return true;
    return !first && is_ascii_digit(ascii);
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
        // The empty End token closes the list even for empty input; the pattern parser flushes its
        // last fixed text on reaching it.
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
        // The value leaves out the backslash: "\:" gives ":".
        add_token(TokenType::EscapedChar, m_next_index, escaped_index, m_next_index - escaped_index);
        return true;
    }

    bool tokenize_name()
    {
        std::size_t name_position = m_next_index;
        std::size_t name_start = name_position;
        while (name_position < m_input.size()) {
            seek_and_get_next_code_point(name_position);
            // The position equals the start only for the first code point, so ":1" stops here
            // without a name while ":a1" is read whole.
            if (!is_valid_name_code_point(m_code_point, name_position == name_start))
                break;
            name_position = m_next_index;
        }
        // With no name, the lenient policy turns just the ":" into an invalid-char token.
        if (name_position <= name_start)
            return tokenizing_error(name_start, m_index, "\":\" is not followed by a group name");
        // In ":id/" the read cursor is already past "/", but name_position is not, so "/" starts
        // the next token.
        add_token(TokenType::Name, name_position, name_start, name_position - name_start);
        return true;
    }

    // A regular-expression group: balanced parentheses, ASCII only, nested
    // groups only non-capturing. The pattern parser decides what to do with it.
    bool tokenize_regexp()
    {
        // Starts at 1 for the "(" already read; its matching ")" brings the count to 0.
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
            // An escaped character is stepped over whole, so "\(" and "\)" do not change the
            // depth.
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
                // A nested "(" has to be followed by "?": "(a(b))" is an error, "(a(?:b))" is not.
                if (m_code_point != '?')
                    return tokenizing_error(regexp_start, m_index, bad);
                // Steps back after the look ahead, so the loop reads the "?" as an ordinary
                // character.
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        if (depth != 0)
            return tokenizing_error(regexp_start, m_index, "unbalanced \"(\"");
        // regexp_position is past the closing ")", which the 1 takes off: for "(.*)" at index 0
        // this is 4 - 1 - 1 = 2.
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
        // When a "(...)" group fails, next_position is just after its "(", so only that character
        // is marked and the text inside is tokenized afresh.
        add_token(TokenType::InvalidChar, next_position, value_position, next_position - value_position);
        return true;
    }

    void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length)
    {
        // The second value is where the token starts in the pattern, which may lie before its
        // text: ":id" at index 4 has the text "id" from index 5.
        m_tokens.push_back({type, m_index, m_input.substr(value_position, value_length)});
        m_index = next_position;
    }

    // For tokens of a single code point. The length is in bytes, so a two-byte character gives 2.
    void add_token_with_default_position_and_length(TokenType type)
    {
        add_token(type, m_next_index, m_index, m_next_index - m_index);
    }

    void seek_and_get_next_code_point(std::size_t index)
    {
        m_next_index = index;
        get_next_code_point();
    }

    // Reads the UTF-8 code point at m_next_index and steps past it.
    void get_next_code_point()
    {
        // Callers check first that input remains at m_next_index.
        const CodePointAt read = code_point_at(m_input, m_next_index);
        m_code_point = read.code_point;
        m_next_index += read.length;
    }

    std::string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    std::size_t m_index = 0;
    std::size_t m_next_index = 0;
    char32_t m_code_point = 0;
    // Points at string literals, so nothing has to own the text; run copies it into the failure it
    // returns.
    const char* m_error = "";
};

} // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy)
{
    return Tokenizer(input, policy).run();
}

} // namespace velmo::url::pattern
