/*
 * Splits a constructor string into raw pattern texts, one per URL component, with a state machine
 * over the string's tokens. A separator outside "{...}" ends the current component, stores its
 * text and enters the next state. Where the meaning of a text shows only later, as with a scheme
 * before ":" or a user name before "@", the machine scans ahead, then rewinds and reads the text
 * again in the right state. In the result an absent component differs from an empty one, and the
 * caller decides what absence means.
 */
#include "url/pattern/ConstructorStringParser.h"

#include "url/pattern/Canonicalization.h"
#include "url/pattern/PatternParser.h"
#include "url/pattern/SpecialSchemes.h"
#include "url/pattern/Tokenizer.h"

#include <vector>

namespace velmo::url::pattern {

namespace {

using Component = URLPattern::Component;

// Good for one run, since run() moves the result out. It only views the input, which has to
// outlive it.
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
            // State changes set this to 0, so that the additions below do not skip the token the
            // new state has to read first.
            m_token_increment = 1;
            if (m_tokens[m_token_index].type == TokenType::End) {
                // At the end: text that never named a scheme is a path, a
                // search or a hash; an authority without "@" is a host.
                if (m_state == State::Init) {
                    // Leaving Init stores no text and fills in no skipped components, so "#top"
                    // yields a hash alone.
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
                // The end token is tested before this, so an unclosed "{" cannot carry the scan
                // past the tokens.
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
    // fill_skipped_components() compares states by order, so they have to stay in URL order.
    enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

    // One token in the current state; an error text, or "" to go on.
    std::string step()
    {
        switch (m_state) {
        case State::Init:
            // Rewinds so that Protocol meets the same ":" with the component start still at the
            // first token.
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
                // Skips ":" alone, or "://" as three tokens. In "data\:text/plain" the path is
                // "text/plain"; the backslash is needed, as ":text" would read as a named group.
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
            // An "@" without a ":" before it leads straight to the host and leaves the password
            // absent, not empty.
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
            // Colons inside brackets belong to the address: "[::1]:80" has its port only once the
            // depth is back to 0. The path keeps its leading "/" through a skip of 0, while "?"
            // and "#" are dropped.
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
            // A further "?" is ordinary text here.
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

    // Init, Authority and Done have no component; the first two only look ahead, so leaving them
    // stores nothing.
    static std::optional<Component> component_of(State state)
    {
        switch (state) {
        case State::Protocol:
            return Component::Protocol;
        case State::Username:
            return Component::Username;
        case State::Password:
            return Component::Password;
        case State::Hostname:
            return Component::Hostname;
        case State::Port:
            return Component::Port;
        case State::Pathname:
            return Component::Pathname;
        case State::Search:
            return Component::Search;
        case State::Hash:
            return Component::Hash;
        default:
            return std::nullopt;
        }
    }

    // Ends the current component before the current token and starts the next one `skip` tokens
    // later. The text has to be cut before the index and start move, and gaps filled while m_state
    // is still the old state.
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

    // Unlike change_state(), this stores nothing: the tokens since the component start are read
    // again.
    void rewind_and_set_state(State state)
    {
        rewind();
        m_state = state;
    }

    // Lookahead may pass the end: for "a:" the second token after ":" would be index 3 of only 3
    // tokens, so the last one is returned.
    const Token& safe_token(std::size_t index) const
    {
        return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
    }

    // A separator only counts when written as plain text, not as pattern syntax.
    bool is_non_special_pattern_char(std::size_t index, std::string_view value) const
    {
        // An escaped character counts as plain text, so "\?" starts a query even after a wildcard.
        const Token& token = safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar
            || token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const
    {
        return is_non_special_pattern_char(m_token_index + 1, "/")
            && is_non_special_pattern_char(m_token_index + 2, "/");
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
        // Also keeps the subtraction below from wrapping around.
        if (m_token_index == 0)
            return true;
        TokenType previous = safe_token(m_token_index - 1).type;
        return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close
            && previous != TokenType::Asterisk;
    }

    std::string make_component_string() const
    {
        // Cuts the input between the offsets of two tokens, so escapes and braces survive for the
        // later compilation. The current token is left out, and equal offsets give an empty text.
        std::size_t start = safe_token(m_component_start).index;
        std::size_t end = m_tokens[m_token_index].index;
        return std::string(m_input.substr(start, end - start));
    }

    std::string compute_protocol_matches_special_scheme()
    {
        // The protocol may itself be a pattern, such as "http{s}?", so it is compiled and matched
        // rather than looked up by name. One that does not compile ends the parse.
        auto protocol = compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
        if (!protocol)
            return protocol.error();
        m_protocol_matches_special_scheme = matches_a_special_scheme(*protocol);
        return {};
    }

    std::string_view m_input;
    std::vector<Token> m_tokens;
    ComponentTexts m_result;
    // An index into m_tokens, not an offset into m_input.
    std::size_t m_component_start = 0;
    std::size_t m_token_index = 0;
    std::size_t m_token_increment = 1;
    std::size_t m_group_depth = 0;
    int m_hostname_ipv6_bracket_depth = 0;
    bool m_protocol_matches_special_scheme = false;
    State m_state = State::Init;
};

} // namespace

Result<ComponentTexts> parse_constructor_string(std::string_view input)
{
    return ConstructorStringParser(input).run();
}

} // namespace velmo::url::pattern
