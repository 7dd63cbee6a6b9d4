/*
 * Parses URL text into a URL record, or the text of one component into a URL the caller supplies.
 * The BasicParser constructor cleans the text, then run moves a pointer over it and at each stop
 * calls the function of the current state, which writes into m_url, gathers bytes in m_buffer and
 * picks the next state. The end of the text is passed to a state like a byte, so that a component
 * can be closed there. Since the loop adds one after each step, a state that wants the next one to
 * see the same byte first steps the pointer back.
 */
#include "url/URLParser.h"

#include "base/Utf8.h"
#include "url/CodePoints.h"
#include "url/HostParser.h"
#include "url/PercentEncoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The basic URL parser of the URL Standard, one member function per state,
// each under the anchor of its section. Numbered comments are the standard's
// step numbers within each state. Where the code departs from the text:
// - It walks UTF-8 bytes instead of code points: every percent-encode set
//   contains all non-ASCII code points, so encoding byte by byte gives the
//   same result, and no state tests a non-ASCII code point. Ill-formed UTF-8
//   is replaced by U+FFFD first, as a browser decodes text into a string.
// - Validation errors are not reported; only failures are.
// - The state override serves URL patterns, which canonicalise the text of
//   one component on a URL of their own, not the URL setters; the setter
//   checks of the scheme state (which keep a special URL special) have no
//   URL to protect there and are left out.

namespace velmo::url {

namespace {

// Outside 0 to 255, so it can't be mistaken for a byte of the text, even a zero byte.
constexpr int kEOF = -1;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_single_dot_segment(std::string_view s)
{
    return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot_segment(std::string_view s)
{
    // Two dots, each written as "." or "%2e", take 2, 4 or 6 bytes; other lengths return before a
    // copy is made.
    if (s.size() != 2 && s.size() != 4 && s.size() != 6)
        return false;
    std::string lower;
    for (char c : s)
        lower += to_ascii_lower(c);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// https://url.spec.whatwg.org/#concept-basic-url-parser steps 1-3: strips
// leading and trailing C0 controls and spaces (not when a state override
// parses one component, whose spaces are its own), removes tabs and newlines
// anywhere, and replaces ill-formed UTF-8.
std::string clean_input(std::string_view input, bool strip)
{
    while (strip && !input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front())))
        input.remove_prefix(1);
    while (strip && !input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back())))
        input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        if (!is_ascii_tab_or_newline(c))
            out += c;
    }
    return scrub_utf8(out);
}

// Good for one parse: run moves the result out, and no member is reset for a second call. The base
// is kept as a pointer and must outlive the parser.
class BasicParser {
public:
    BasicParser(std::string_view input, const URL* base) : m_input(clean_input(input, true)), m_base(base) {}

    // The base is null here. No override leads to relative_state or relative_slash_state, which
    // read m_base without a check.
    BasicParser(std::string_view input, URL url, State state_override)
        : m_input(clean_input(input, false)), m_base(nullptr), m_url(std::move(url)), m_state(state_override),
          m_state_override(state_override)
    {
    }

    Result<URL, ParseError> run()
    {
        const auto end = static_cast<std::ptrdiff_t>(m_input.size());
        // The end is itself a position: for "a:b" the pointer takes the values 0 to 3, and the
        // step at 3 sees kEOF.
        for (m_pointer = 0;; ++m_pointer) {
            if (auto error = step())
                return fail(*error);
            // A state that stepped back at the end leaves the pointer below end, so the loop goes
            // round once more and the next state sees kEOF too.
            if (m_returned || m_pointer >= end)
                break;
        }
        return std::move(m_url);
    }

private:
    using Outcome = std::optional<ParseError>;
    static constexpr Outcome kGoOn = std::nullopt;

    std::optional<ParseError> step()
    {
        switch (m_state) {
        case State::SchemeStart:
            return scheme_start_state();
        case State::Scheme:
            return scheme_state();
        case State::NoScheme:
            return no_scheme_state();
        case State::SpecialRelativeOrAuthority:
            return special_relative_or_authority_state();
        case State::PathOrAuthority:
            return path_or_authority_state();
        case State::Relative:
            return relative_state();
        case State::RelativeSlash:
            return relative_slash_state();
        case State::SpecialAuthoritySlashes:
            return special_authority_slashes_state();
        case State::SpecialAuthorityIgnoreSlashes:
            return special_authority_ignore_slashes_state();
        case State::Authority:
            return authority_state();
        case State::Host:
            return host_state();
        case State::Port:
            return port_state();
        case State::File:
            return file_state();
        case State::FileSlash:
            return file_slash_state();
        case State::FileHost:
            return file_host_state();
        case State::PathStart:
            return path_start_state();
        case State::Path:
            return path_state();
        case State::OpaquePath:
            return opaque_path_state();
        case State::Query:
            return query_state();
        case State::Fragment:
            return fragment_state();
        }
        broken_invariant("unknown URL parser state");
    }

    // The byte at the pointer, or kEOF past the end.
    int c() const
    {
        if (m_pointer < 0 || m_pointer >= static_cast<std::ptrdiff_t>(m_input.size()))
            return kEOF;
        // Goes through unsigned char, or a byte of 0x80 and above could come out negative, and
        // 0xFF as -1 would equal kEOF.
        return static_cast<unsigned char>(m_input[static_cast<std::size_t>(m_pointer)]);
    }
    std::string_view from_pointer() const
    {
        auto at = static_cast<std::size_t>(m_pointer);
        return at < m_input.size() ? std::string_view(m_input).substr(at) : std::string_view();
    }
    std::string_view remaining() const
    {
        auto at = static_cast<std::size_t>(m_pointer) + 1;
        return at < m_input.size() ? std::string_view(m_input).substr(at) : std::string_view();
    }
    bool remaining_starts_with(char ch) const { return !remaining().empty() && remaining().front() == ch; }

    // Depends on the scheme stored so far, so a state must set m_url.scheme before it asks
    // is_special or is_slash.
    bool is_special() const { return is_special_scheme(m_url.scheme); }
    // "/", or "\" in a special URL: both end a segment there.
    bool is_slash(int ch) const { return ch == '/' || (is_special() && ch == '\\'); }
    bool base_is_file() const { return m_base && m_base->scheme == "file"; }
    bool has_state_override() const { return m_state_override.has_value(); }
    // The standard's "return": the URL is done, and not a failure.
    Outcome return_now()
    {
        m_returned = true;
        return kGoOn;
    }

    URL::Segments& segments()
    {
        auto* segments = std::get_if<URL::Segments>(&m_url.path);
        if (!segments)
            broken_invariant("a path segment added to an opaque path");
        return *segments;
    }

    void shorten_path()
    {
        auto& path = segments();
        if (m_url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
            return;
        if (!path.empty())
            path.pop_back();
    }

    void start_query()
    {
        // An empty string, not an absent value: "x:?" has a query, and query_state writes through
        // the optional without testing it.
        m_url.query = "";
        m_state = State::Query;
    }
    void start_fragment()
    {
        m_url.fragment = "";
        m_state = State::Fragment;
    }
    void copy_authority_from_base()
    {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
    }

    // https://url.spec.whatwg.org/#scheme-start-state
    Outcome scheme_start_state()
    {
        // 1.
        if (is_ascii_alpha(c())) {
            m_buffer += to_ascii_lower(static_cast<char>(c()));
            m_state = State::Scheme;
            return kGoOn;
        }
        // 2.-3.
        if (has_state_override())
            return ParseError::InvalidScheme;
        m_state = State::NoScheme;
        // Steps back so that no_scheme_state gets to see this byte, or kEOF for empty text.
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#scheme-state
    Outcome scheme_state()
    {
        // 1.
        if (is_ascii_alphanumeric(c()) || c() == '+' || c() == '-' || c() == '.') {
            m_buffer += to_ascii_lower(static_cast<char>(c()));
            return kGoOn;
        }
        // 2.
        if (c() == ':') {
            // 2.2., 2.4.
            m_url.scheme = std::move(m_buffer);
            // A moved-from string has an unspecified value, and later states expect an empty
            // buffer.
            m_buffer.clear();
            // 2.3.
            if (has_state_override()) {
                // The URL may hold a port from before its scheme changed: 443 has to go once the
                // scheme becomes "https", to keep the rule that a default port is not stored.
                if (m_url.port && default_port(m_url.scheme) == m_url.port)
                    m_url.port.reset();
                return return_now();
            }
            if (m_url.scheme == "file") {
                // 2.5.
                m_state = State::File;
            } else if (is_special() && m_base && m_base->scheme == m_url.scheme) {
                // 2.6.
                m_state = State::SpecialRelativeOrAuthority;
            } else if (is_special()) {
                // 2.7.
                m_state = State::SpecialAuthoritySlashes;
            } else if (remaining_starts_with('/')) {
                // 2.8.
                m_state = State::PathOrAuthority;
                ++m_pointer;
            } else {
                // 2.9.
                m_url.path = URL::OpaquePath();
                // opaque_path_state takes the string out with std::get, which throws unless the
                // path was made opaque first.
                m_state = State::OpaquePath;
            }
            return kGoOn;
        }
        // 3. Not a scheme after all: start over.
        if (has_state_override())
            return ParseError::InvalidScheme;
        // Text such as "a/b:c" looks like a scheme at first. The pointer goes to -1, so the loop's
        // increment brings it back to 0 and the letters already read are parsed again as a
        // relative reference.
        m_buffer.clear();
        m_state = State::NoScheme;
        m_pointer = -1;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#no-scheme-state
    Outcome no_scheme_state()
    {
        // 1.
        if (!m_base || (m_base->has_opaque_path() && c() != '#'))
            return ParseError::MissingSchemeNonRelativeURL;
        // 2.
        if (m_base->has_opaque_path()) {
            // An opaque path can't be resolved against, so only the fragment may change: "#x" on
            // "mailto:a" gives "mailto:a#x".
            m_url.scheme = m_base->scheme;
            m_url.path = m_base->path;
            m_url.query = m_base->query;
            start_fragment();
            return kGoOn;
        }
        // 3.-4.
        m_state = m_base->scheme != "file" ? State::Relative : State::File;
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#special-relative-or-authority-state
    Outcome special_relative_or_authority_state()
    {
        // 1.
        if (c() == '/' && remaining_starts_with('/')) {
            // One slash is read and the other is skipped here. A single slash, as in "https:/x"
            // with an https base, is taken as a relative reference instead.
            m_state = State::SpecialAuthorityIgnoreSlashes;
            ++m_pointer;
            return kGoOn;
        }
        // 2.
        m_state = State::Relative;
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#path-or-authority-state
    Outcome path_or_authority_state()
    {
        if (c() == '/') {
            m_state = State::Authority;
        } else {
            m_state = State::Path;
            --m_pointer;
        }
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#relative-state
    Outcome relative_state()
    {
        // 2.
        m_url.scheme = m_base->scheme;
        // 3.-4.
        if (is_slash(c())) {
            m_state = State::RelativeSlash;
            return kGoOn;
        }
        // 5.1.
        copy_authority_from_base();
        // The base's path and query are copied here and not before the slash test, as a reference
        // that starts with a slash keeps neither.
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        // 5.2.-5.4.
        if (c() == '?') {
            start_query();
        } else if (c() == '#') {
            start_fragment();
        } else if (c() != kEOF) {
            m_url.query.reset();
            shorten_path();
            m_state = State::Path;
            --m_pointer;
        }
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#relative-slash-state
    Outcome relative_slash_state()
    {
        // 1.-2.
        if (is_slash(c())) {
            m_state = is_special() ? State::SpecialAuthorityIgnoreSlashes : State::Authority;
            return kGoOn;
        }
        // 3.
        copy_authority_from_base();
        m_state = State::Path;
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#special-authority-slashes-state
    Outcome special_authority_slashes_state()
    {
        // 1.
        if (c() == '/' && remaining_starts_with('/')) {
            m_state = State::SpecialAuthorityIgnoreSlashes;
            ++m_pointer;
            return kGoOn;
        }
        // 2.
        m_state = State::SpecialAuthorityIgnoreSlashes;
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
    Outcome special_authority_ignore_slashes_state()
    {
        // 1. Any number of slashes and backslashes may follow "https:".
        if (c() != '/' && c() != '\\') {
            m_state = State::Authority;
            --m_pointer;
        }
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#authority-state
    Outcome authority_state()
    {
        // 1. Everything before the last "@" is userinfo.
        if (c() == '@') {
            // "%40" stands for the earlier "@", which turned out not to be the last. For "a@b@h"
            // the buffer "b" becomes "%40b" and the username ends as "a%40b". The Userinfo set
            // leaves "%" alone, so it isn't escaped twice.
            if (m_at_sign_seen)
                m_buffer.insert(0, "%40");
            m_at_sign_seen = true;
            for (char ch : m_buffer) {
                // Only the first ":" splits name and password. The flag outlives this loop, so in
                // "a:b@c:d@h" the second ":" is escaped into the password, "b%40c%3Ad".
                if (ch == ':' && !m_password_token_seen) {
                    m_password_token_seen = true;
                    continue;
                }
                std::string& target = m_password_token_seen ? m_url.password : m_url.username;
                percent_encode_append(target, std::string_view(&ch, 1), EncodeSet::Userinfo);
            }
            m_buffer.clear();
            return kGoOn;
        }
        // 2.
        if (c() == kEOF || c() == '?' || c() == '#' || is_slash(c())) {
            if (m_at_sign_seen && m_buffer.empty())
                return ParseError::InvalidCredentials;
            m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
            m_buffer.clear();
            m_state = State::Host;
            return kGoOn;
        }
        // 3.
        m_buffer += static_cast<char>(c());
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#host-state
    Outcome host_state()
    {
        // 1.
        if (has_state_override() && m_url.scheme == "file") {
            --m_pointer;
            m_state = State::FileHost;
            return kGoOn;
        }
        // 2. A ":" inside "[...]" belongs to an IPv6 address.
        if (c() == ':' && !m_inside_brackets) {
            if (m_buffer.empty())
                return ParseError::HostMissing;
            // 2.2. The standard leaves the URL as it was; a host that would
            // need a port to be read is refused instead, so that no caller
            // takes the old host for the text's.
            if (m_state_override == State::Host)
                return ParseError::InvalidHost;
            auto host = parse_host(m_buffer, !is_special());
            if (!host)
                return host.error();
            m_url.host = std::move(*host);
            m_buffer.clear();
            m_state = State::Port;
            return kGoOn;
        }
        // 3.
        if (c() == kEOF || c() == '?' || c() == '#' || is_slash(c())) {
            // Lets path_start_state see the same delimiter. From here on c() reads the byte before
            // it, so tests of the delimiter belong above this line.
            --m_pointer;
            if (is_special() && m_buffer.empty())
                return ParseError::HostMissing;
            if (has_state_override() && m_buffer.empty() && (m_url.includes_credentials() || m_url.port))
                return return_now();
            // A non-special URL may have the empty host ("x://?q").
            auto host = parse_host(m_buffer, !is_special());
            if (!host)
                return host.error();
            m_url.host = std::move(*host);
            m_buffer.clear();
            m_state = State::PathStart;
            if (has_state_override())
                return return_now();
            return kGoOn;
        }
        // 4.
        if (c() == '[')
            m_inside_brackets = true;
        if (c() == ']')
            m_inside_brackets = false;
        m_buffer += static_cast<char>(c());
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#port-state
    Outcome port_state()
    {
        // 1.
        if (is_ascii_digit(c())) {
            m_buffer += static_cast<char>(c());
            return kGoOn;
        }
        // 2. With a state override, whatever follows the digits ends the port.
        if (c() == kEOF || c() == '?' || c() == '#' || is_slash(c()) || has_state_override()) {
            if (!m_buffer.empty()) {
                std::uint32_t port = 0;
                for (char digit : m_buffer) {
                    port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                    // Tested inside the loop, so port never gets past 655359 and a long run of
                    // digits can't overflow it.
                    if (port > 65535)
                        return ParseError::PortOutOfRange;
                }
                // Leading zeros vanish in the number: "0080" on an http URL is 80, the default,
                // and so isn't stored.
                if (default_port(m_url.scheme) == port)
                    m_url.port.reset();
                else
                    m_url.port = static_cast<std::uint16_t>(port);
                m_buffer.clear();
                if (has_state_override())
                    return return_now();
            }
            if (has_state_override())
                return ParseError::InvalidPort;
            m_state = State::PathStart;
            --m_pointer;
            return kGoOn;
        }
        // 3.
        return ParseError::InvalidPort;
    }

    // https://url.spec.whatwg.org/#file-state
    Outcome file_state()
    {
        // 1.-2.
        m_url.scheme = "file";
        // Set before any branch, so that href writes the "//" even when the text names no host.
        m_url.host = Host(Host::Empty {});
        // 3.
        if (c() == '/' || c() == '\\') {
            m_state = State::FileSlash;
            return kGoOn;
        }
        // 4.
        if (base_is_file()) {
            m_url.host = m_base->host;
            m_url.path = m_base->path;
            m_url.query = m_base->query;
            if (c() == '?') {
                start_query();
            } else if (c() == '#') {
                start_fragment();
            } else if (c() != kEOF) {
                m_url.query.reset();
                // A drive letter starts a new absolute path instead of
                // resolving against the base's.
                if (!starts_with_windows_drive_letter(from_pointer()))
                    shorten_path();
                else
                    m_url.path = URL::Segments();
                m_state = State::Path;
                --m_pointer;
            }
            return kGoOn;
        }
        // 5.
        m_state = State::Path;
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#file-slash-state
    Outcome file_slash_state()
    {
        // 1.
        if (c() == '/' || c() == '\\') {
            m_state = State::FileHost;
            return kGoOn;
        }
        // 2.1. "/x" against "file:///C:/y" stays on drive C:.
        if (base_is_file()) {
            m_url.host = m_base->host;
            const auto* base_segments = std::get_if<URL::Segments>(&m_base->path);
            if (!starts_with_windows_drive_letter(from_pointer()) && base_segments && !base_segments->empty()
                && is_normalized_windows_drive_letter(base_segments->front()))
                segments().push_back(base_segments->front());
        }
        // 2.2.
        m_state = State::Path;
        --m_pointer;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#file-host-state
    Outcome file_host_state()
    {
        // 2.
        if (!(c() == kEOF || c() == '/' || c() == '\\' || c() == '?' || c() == '#')) {
            m_buffer += static_cast<char>(c());
            return kGoOn;
        }
        // 1.
        --m_pointer;
        if (is_windows_drive_letter(m_buffer)) {
            // 1.1. "file://C:/x": the drive letter is the first segment, and
            // the buffer carries it into the path state.
            m_state = State::Path;
            return kGoOn;
        }
        if (m_buffer.empty()) {
            // 1.2.
            m_url.host = Host(Host::Empty {});
            m_state = State::PathStart;
            return kGoOn;
        }
        // 1.3.
        auto host = parse_host(m_buffer, !is_special());
        if (!host)
            return host.error();
        if (*host == Host(Host::Domain {"localhost"}))
            m_url.host = Host(Host::Empty {});
        else
            m_url.host = std::move(*host);
        m_buffer.clear();
        m_state = State::PathStart;
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#path-start-state
    Outcome path_start_state()
    {
        // 1.
        if (is_special()) {
            m_state = State::Path;
            // A leading slash is consumed, since segments are stored without it; any other byte is
            // part of the first segment or ends it, and path_state must see it.
            if (c() != '/' && c() != '\\')
                --m_pointer;
        } else if (!has_state_override() && c() == '?') {
            // 2.
            start_query();
        } else if (!has_state_override() && c() == '#') {
            // 3.
            start_fragment();
        } else if (c() != kEOF) {
            // 4.
            m_state = State::Path;
            if (c() != '/')
                --m_pointer;
        } else if (has_state_override() && !m_url.host) {
            // 5.
            segments().push_back("");
        }
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#path-state
    Outcome path_state()
    {
        // 2. With a state override, "?" and "#" belong to the path.
        const bool ends_segment = c() == kEOF || is_slash(c()) || (!has_state_override() && (c() == '?' || c() == '#'));
        if (!ends_segment) {
            // The Path set leaves "%" alone, so a "%2e" in the text reaches the buffer unchanged
            // and is still recognised as a dot below.
            percent_encode_append(m_buffer, std::string_view(&m_input[static_cast<std::size_t>(m_pointer)], 1),
                                  EncodeSet::Path);
            return kGoOn;
        }
        // 1.2.-1.4. ".." and "." at the end keep a trailing slash: "/a/.." is "/".
        const bool ends_path = !is_slash(c());
        // In "/a/../b", "a" is pushed, ".." removes it and pushes nothing because a slash follows,
        // and "b" leaves the path "/b".
        if (is_double_dot_segment(m_buffer)) {
            shorten_path();
            if (ends_path)
                segments().push_back("");
        } else if (is_single_dot_segment(m_buffer)) {
            if (ends_path)
                segments().push_back("");
        } else {
            // 1.4.1.
            if (m_url.scheme == "file" && segments().empty() && is_windows_drive_letter(m_buffer))
                m_buffer[1] = ':';
            // Empty segments are kept: "/a//b" has three, the middle one empty.
            segments().push_back(std::move(m_buffer));
        }
        // 1.5.-1.7.
        m_buffer.clear();
        // Under a state override neither test can be true here, since "?" and "#" then went into
        // the buffer above.
        if (c() == '?')
            start_query();
        else if (c() == '#')
            start_fragment();
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
    Outcome opaque_path_state()
    {
        auto& path = std::get<URL::OpaquePath>(m_url.path);
        if (c() == '?' || c() == '#') {
            // 1.-2. Spaces that end the path before a query or fragment
            // are dropped, so that the path reads the same once the query
            // or fragment is taken away ("sc:a ?q" has the path "a").
            while (!path.empty() && path.back() == ' ')
                path.pop_back();
            if (c() == '?')
                start_query();
            else
                start_fragment();
        } else if (c() != kEOF) {
            // 3.
            const char ch = static_cast<char>(c());
            // Only control and non-ASCII bytes are escaped, so a space inside the path stays a
            // space.
            percent_encode_append(path, std::string_view(&ch, 1), EncodeSet::C0Control);
        }
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#query-state
    Outcome query_state()
    {
        // 2. With a state override, "#" belongs to the query.
        if ((!has_state_override() && c() == '#') || c() == kEOF) {
            percent_encode_append(*m_url.query, m_buffer, is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
            m_buffer.clear();
            if (c() == '#')
                start_fragment();
            return kGoOn;
        }
        // 3.
        m_buffer += static_cast<char>(c());
        return kGoOn;
    }

    // https://url.spec.whatwg.org/#fragment-state
    Outcome fragment_state()
    {
        if (c() != kEOF) {
            const char ch = static_cast<char>(c());
            percent_encode_append(*m_url.fragment, std::string_view(&ch, 1), EncodeSet::Fragment);
        }
        return kGoOn;
    }

    std::string m_input;
    const URL* m_base;
    // Starts with an empty list of segments, the first alternative of its path, unless the caller
    // supplied the URL.
    URL m_url;
    State m_state = State::SchemeStart;
    // Bytes of the component being read. A state clears it when done, since the next one appends
    // to whatever is there; the exception is a drive letter that file_host_state leaves for
    // path_state.
    std::string m_buffer;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
    bool m_returned = false;
    std::optional<State> m_state_override;
    // Signed, because it is -1 for a moment when a state steps back from position 0.
    std::ptrdiff_t m_pointer = 0;
};

} // namespace

Result<URL, ParseError> parse(std::string_view input, const URL* base)
{
    // The base is needed only during this call: the URL holds copies of what it took from it.
    return BasicParser(input, base).run();
}

Result<URL, ParseError> parse(std::string_view input, URL url, StateOverride state_override)
{
    auto state = [&] {
        switch (state_override) {
        case StateOverride::SchemeStart:
            return State::SchemeStart;
        case StateOverride::Hostname:
            return State::Host;
        case StateOverride::Port:
            return State::Port;
        case StateOverride::PathStart:
            return State::PathStart;
        case StateOverride::OpaquePath:
            return State::OpaquePath;
        case StateOverride::Query:
            return State::Query;
        case StateOverride::Fragment:
            return State::Fragment;
        }
        broken_invariant("unknown URL parser state override");
    }();
    // What the state appends to must exist, as it does on any URL that has
    // reached that state.
    if ((state == State::PathStart && url.has_opaque_path()) || (state == State::OpaquePath && !url.has_opaque_path())
        || (state == State::Query && !url.query) || (state == State::Fragment && !url.fragment))
        broken_invariant("a URL parser state override on a URL without that component");
    // The query, fragment and opaque path states append to what the URL holds, so a caller that
    // wants only the new text passes an empty component.
    return BasicParser(input, std::move(url), state).run();
}

} // namespace velmo::url
