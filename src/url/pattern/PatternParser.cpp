/*
 * Turns one component's pattern string into the parts the matcher uses. compile_component
 * tokenizes the text strictly and hands the tokens to PatternParser, whose run calls parse_one
 * until the tokens are used up or an error is set. Plain characters collect in m_pending_fixed and
 * become a single fixed part when a wildcard, an optional group or the end is reached, which keeps
 * m_parts in pattern order. try_consume moves m_index only on success, so alternatives can be
 * tried one after another.
 */
#include "url/pattern/PatternParser.h"

#include "url/pattern/Tokenizer.h"

#include <string>
#include <vector>

namespace velmo::url::pattern {

namespace {

using Part = URLPattern::Part;
using ComponentPattern = URLPattern::ComponentPattern;

// The regular expression that a segment wildcard stands for; a "(...)" group
// spelling exactly this is a segment wildcard too.
std::string segment_wildcard_regexp(const Options& options)
{
    // A delimiter that is special in a regular expression is escaped: "." gives "[^\.]+?" and "/"
    // gives "[^\/]+?".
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
            // With "/" as the prefix code point, "/:id" makes the slash part of the group, so
            // leaving out an optional group leaves out its slash too. In "a:id" the "a" goes to
            // the fixed text instead.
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
            // At most one name or wildcard may stand between the two texts; any other token before
            // "}", such as another "{", ends in the error below.
            std::string prefix = consume_text();
            name_token = try_consume(TokenType::Name);
            wildcard_token = try_consume_regexp_or_wildcard(name_token);
            std::string suffix = consume_text();
            if (!try_consume(TokenType::Close))
                return set_error("unclosed or nested \"{\" group");
            add_part(prefix, name_token, wildcard_token, suffix, try_consume_modifier());
            return;
        }
        // Consuming End moves past the last token, which ends the loop in run. If that fails,
        // nothing has been consumed, so m_index still points at the offending token.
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
        // A "{b}" without a modifier is plain text, so "a{b}c" gives one part "abc". The suffix is
        // empty here, as the first consume_text took all the characters.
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
        // A bare name such as ":id" stops at the delimiter; "*" and "(.*)" do not, even when a
        // name stands before the group.
        if (!wildcard_token
            || (wildcard_token->type == TokenType::Regexp && wildcard_token->value == m_segment_wildcard))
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

    // In modifier position "*" means repetition, so "**" is a wildcard with a modifier, which
    // add_part refuses.
    const Token* try_consume_modifier()
    {
        const Token* token = try_consume(TokenType::OtherModifier);
        return token ? token : try_consume(TokenType::Asterisk);
    }

    const Token* try_consume_regexp_or_wildcard(const Token* name_token)
    {
        // After a name, "*" is left for try_consume_modifier: ":id*" is a name with a modifier,
        // while "*" alone is a wildcard.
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

    // The first error is kept, since the current step may run on after it. An empty m_error means
    // success, so the text passed in must not be empty.
    void set_error(std::string what)
    {
        if (m_error.empty())
            m_error = std::move(what);
    }

    // Held by reference: the token vector must outlive the parser, and the pointers from
    // try_consume lead into it.
    const std::vector<Token>& m_tokens;
    Options m_options;
    Encoder m_encode;
    std::string m_segment_wildcard;
    std::size_t m_index = 0;
    std::vector<Part> m_parts;
    // Fixed text not yet encoded. It is encoded as one piece on flushing, so the encoder sees
    // neighbouring characters together.
    std::string m_pending_fixed;
    unsigned m_next_numeric_name = 0;
    std::string m_error;
};

} // namespace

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

} // namespace velmo::url::pattern
