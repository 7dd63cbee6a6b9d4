/*
 * Runs tables of URL text, some with a base URL, through the parser and checks either the
 * resulting parts or the error message. Rows that should parse go through one helper, which
 * compares the parts and then parses the serialized form again to see that it gives an equal URL.
 * Rows that should fail go through another, which compares the description of the error. The
 * tables are split by kind of URL: special schemes, authorities and hosts, non-special schemes,
 * file URLs, relative references and failures.
 */
#include "url/URLParser.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::url {
namespace {

// Rows are filled by position, so the member order must match the tables. An empty string stands
// for a part the URL does not have.
struct Parsed {
    const char* input;
    const char* base; // nullptr: no base
    const char* href;
    const char* username;
    const char* password;
    const char* hostname;
    // Empty also when the port written is the scheme's default; "0" is a real port and is kept.
    const char* port;
    const char* pathname;
    // Without the leading "?"; the hash likewise comes without its "#".
    const char* search;
    const char* hash;
};

struct Failure {
    const char* input;
    // nullptr when there is no base, as in Parsed.
    const char* base;
    const char* message; // describe() of the error
};

// An ASSERT that fails returns from this function only, so the calling loop still goes on to its
// next row.
void expect_parsed(const Parsed& c)
{
    // Names the row in each failure below, since the comparisons themselves print only the values.
    SCOPED_TRACE(std::string("input: ") + c.input + (c.base ? std::string(" base: ") + c.base : ""));
    // Declared outside the block so that the base outlives it: parse() below gets a pointer to
    // this URL, or nullptr when it stays empty.
    std::optional<URL> base;
    if (c.base) {
        auto parsed_base = parse(c.base);
        ASSERT_TRUE(parsed_base.ok());
        base = *parsed_base;
    }
    auto url = parse(c.input, base ? &*base : nullptr);
    ASSERT_TRUE(url.ok()) << describe(url.error());
    EXPECT_EQ(url->href(), c.href);
    // Credentials are compared in percent-encoded form: "a@b" in the input is expected as "a%40b".
    EXPECT_EQ(url->username, c.username);
    EXPECT_EQ(url->password, c.password);
    EXPECT_EQ(url->hostname(), c.hostname);
    EXPECT_EQ(url->port_string(), c.port);
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(url->hash(), c.hash);

    // What the serializer writes must read back as the same URL.
    auto again = parse(url->href());
    // Stops here on failure, because the next line dereferences the result. No base is passed, as
    // a serialized URL must be readable alone.
    ASSERT_TRUE(again.ok()) << describe(again.error());
    EXPECT_EQ(*again, *url) << again->href();
}

void expect_failure(const Failure& c)
{
    SCOPED_TRACE(std::string("input: ") + c.input);
    std::optional<URL> base;
    if (c.base)
        base = parse(c.base).value();
    auto url = parse(c.input, base ? &*base : nullptr);
    // Has to be an ASSERT: a URL that parsed has no error for the next line to describe. The
    // streamed href() is evaluated only when the check fails, which is when a URL exists.
    ASSERT_FALSE(url.ok()) << url->href();
    EXPECT_EQ(describe(url.error()), c.message);
}

TEST(URLParser, SpecialURLs)
{
    // In "/a/./b/%2e%2E/c/.%2e" the "." vanishes, "%2e%2E" removes b and ".%2e" removes c, leaving
    // "/a/". "%2e%2" is no dot segment, since "%2" is an incomplete escape. Among the encode sets,
    // "'" is encoded only in the query, "`" only in the fragment, and "^" is shown encoded in the
    // path. Port 443 stays on ws, whose default is 80.
    const Parsed cases[] = {
        {"HTTPS://APP.Velmo.Example/a/../b?x#y", nullptr, "https://app.velmo.example/b?x#y", "", "",
         "app.velmo.example", "", "/b", "x", "y"},
        {"https://app.velmo.example/app/raviv-utilities?standalone=1", nullptr,
         "https://app.velmo.example/app/raviv-utilities?standalone=1", "", "", "app.velmo.example", "",
         "/app/raviv-utilities", "standalone=1", ""},
        // Default ports are dropped, per scheme and however they are written.
        {"https://h:443/", nullptr, "https://h/", "", "", "h", "", "/", "", ""},
        {"https://h:0443", nullptr, "https://h/", "", "", "h", "", "/", "", ""},
        {"wss://h:443/x", nullptr, "wss://h/x", "", "", "h", "", "/x", "", ""},
        {"ws://h:443/", nullptr, "ws://h:443/", "", "", "h", "443", "/", "", ""},
        {"http://h:65535/", nullptr, "http://h:65535/", "", "", "h", "65535", "/", "", ""},
        {"http://h:/", nullptr, "http://h/", "", "", "h", "", "/", "", ""},
        // Slashes and backslashes after the scheme are all the same.
        {"https:h", nullptr, "https://h/", "", "", "h", "", "/", "", ""},
        {"https:\\\\\\h\\a\\b", nullptr, "https://h/a/b", "", "", "h", "", "/a/b", "", ""},
        // Leading and trailing controls and spaces go, tabs and newlines anywhere.
        {"\x01 \thttps://h/p\nq\r \x1f", nullptr, "https://h/pq", "", "", "h", "", "/pq", "", ""},
        // Each part has its own percent-encode set.
        {"http://h/a b\"'^{}|?c d\"'<>`#e f\"'<>`", nullptr,
         "http://h/a%20b%22'%5E%7B%7D|?c%20d%22%27%3C%3E`#e%20f%22'%3C%3E%60", "", "", "h", "", "/a%20b%22'%5E%7B%7D|",
         "c%20d%22%27%3C%3E`", "e%20f%22'%3C%3E%60"},
        {"https://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", nullptr, "https://h/%C3%A9?%C3%A9#%C3%A9", "", "", "h", "", "/%C3%A9",
         "%C3%A9", "%C3%A9"},
        // Ill-formed UTF-8 reads as U+FFFD.
        {"https://h/\xFF", nullptr, "https://h/%EF%BF%BD", "", "", "h", "", "/%EF%BF%BD", "", ""},
        // Dot segments, also percent-encoded; ".." at the end keeps the slash.
        {"http://h/a/./b/%2e%2E/c/.%2e", nullptr, "http://h/a/", "", "", "h", "", "/a/", "", ""},
        {"http://h/a/../../..", nullptr, "http://h/", "", "", "h", "", "/", "", ""},
        {"http://h/a/%2e%2/", nullptr, "http://h/a/%2e%2/", "", "", "h", "", "/a/%2e%2/", "", ""},
    };
    for (const auto& c : cases)
        expect_parsed(c);
}

TEST(URLParser, AuthorityAndHost)
{
    // Only the first ":" of the userinfo separates the password, so in "user:pa:ss" the second
    // becomes "%3A"; an empty password loses its colon. The "b\xC3\xBC" literal is split before
    // "cher" because "c" is a hex digit and would otherwise be read as part of the escape.
    const Parsed cases[] = {
        // The last "@" ends the userinfo, so the host is what follows it.
        {"https://app.velmo.example@evil.test/", nullptr, "https://app.velmo.example@evil.test/", "app.velmo.example",
         "", "evil.test", "", "/", "", ""},
        {"http://a@b@c/", nullptr, "http://a%40b@c/", "a%40b", "", "c", "", "/", "", ""},
        {"http://user:pa:ss@h/", nullptr, "http://user:pa%3Ass@h/", "user", "pa%3Ass", "h", "", "/", "", ""},
        {"http://u:@h/", nullptr, "http://u@h/", "u", "", "h", "", "/", "", ""},
        {"http://@h/", nullptr, "http://h/", "", "", "h", "", "/", "", ""},
        // A backslash ends the host of a special URL, so "@..." is path.
        {"https://evil.test\\@app.velmo.example", nullptr, "https://evil.test/@app.velmo.example", "", "", "evil.test",
         "", "/@app.velmo.example", "", ""},
        {"https://%61pp.velmo.example/", nullptr, "https://app.velmo.example/", "", "", "app.velmo.example", "", "/",
         "", ""},
        {"https://app.velmo.example./", nullptr, "https://app.velmo.example./", "", "", "app.velmo.example.", "", "/",
         "", ""},
        // clang-format off
        {"https://b\xC3\xBC" "cher.example/", nullptr, "https://xn--bcher-kva.example/", "", "", "xn--bcher-kva.example",
         "", "/", "", ""},
        // clang-format on
        {"http://0x7f.1:8080/", nullptr, "http://127.0.0.1:8080/", "", "", "127.0.0.1", "8080", "/", "", ""},
        // The colons inside brackets are not the port's.
        {"http://[1:2::3]:8080/", nullptr, "http://[1:2::3]:8080/", "", "", "[1:2::3]", "8080", "/", "", ""},
    };
    for (const auto& c : cases)
        expect_parsed(c);
}

TEST(URLParser, NonSpecialURLs)
{
    const Parsed cases[] = {
        {"data:text/html,hi", nullptr, "data:text/html,hi", "", "", "", "", "text/html,hi", "", ""},
        {"about:blank", nullptr, "about:blank", "", "", "", "", "blank", "", ""},
        {"javascript:alert(1)", nullptr, "javascript:alert(1)", "", "", "", "", "alert(1)", "", ""},
        // Spaces that end an opaque path before "?" or "#" are dropped.
        {"data:a b  ?q", nullptr, "data:a b?q", "", "", "", "", "a b", "q", ""},
        {"data:a b #f", nullptr, "data:a b#f", "", "", "", "", "a b", "", "f"},
        {"velmo-app://localhost/index.html", nullptr, "velmo-app://localhost/index.html", "", "", "localhost", "",
         "/index.html", "", ""},
        // Opaque hosts keep their case and percent-encoding; only controls and
        // non-ASCII are encoded.
        {"sc://H%41\xC3\xA9/x", nullptr, "sc://H%41%C3%A9/x", "", "", "H%41%C3%A9", "", "/x", "", ""},
        {"sc://a%/", nullptr, "sc://a%/", "", "", "a%", "", "/", "", ""},
        {"sc://", nullptr, "sc://", "", "", "", "", "", "", ""},
        {"sc://h:0/", nullptr, "sc://h:0/", "", "", "h", "0", "/", "", ""},
        {"sc:/a/../b", nullptr, "sc:/b", "", "", "", "", "/b", "", ""},
        // A host-less path starting with "//" is written with "/." in front,
        // or it would read back as a host.
        {"a:/..//p", nullptr, "a:/.//p", "", "", "", "", "//p", "", ""},
        // "\" and "'" are ordinary characters here.
        {"sc://h/a\\b?c'd", nullptr, "sc://h/a\\b?c'd", "", "", "h", "", "/a\\b", "c'd", ""},
    };
    for (const auto& c : cases)
        expect_parsed(c);
}

TEST(URLParser, FileURLs)
{
    const Parsed cases[] = {
        {"file:///etc/passwd", nullptr, "file:///etc/passwd", "", "", "", "", "/etc/passwd", "", ""},
        {"file://localhost/etc/x", nullptr, "file:///etc/x", "", "", "", "", "/etc/x", "", ""},
        {"file://LOC%41LHOST/etc/x", nullptr, "file:///etc/x", "", "", "", "", "/etc/x", "", ""},
        {"file://server/share", nullptr, "file://server/share", "", "", "server", "", "/share", "", ""},
        {"file:/etc", nullptr, "file:///etc", "", "", "", "", "/etc", "", ""},
        // A drive letter is never popped by "..", and "|" becomes ":".
        {"file:///C|/x/../..", nullptr, "file:///C:/", "", "", "", "", "/C:/", "", ""},
        {"file://C:/x", nullptr, "file:///C:/x", "", "", "", "", "/C:/x", "", ""},
        {"file:c:\\foo\\bar", nullptr, "file:///c:/foo/bar", "", "", "", "", "/c:/foo/bar", "", ""},
    };
    for (const auto& c : cases)
        expect_parsed(c);
}

TEST(URLParser, RelativeReferences)
{
    // Has a query and a fragment so that the rows show what is inherited: an empty reference keeps
    // the query but not the fragment, "?z" replaces the query, and a new path drops both.
    const char* http = "http://example.org/foo/bar?q#f";
    const char* file = "file:///C:/dir/file";
    // A relative path first drops the base's last segment: "../x" against "/foo/bar" loses bar,
    // then ".." removes foo, giving "/x". A base with an opaque path accepts "#frag" but not a
    // path; the Failures table holds "y" against such a base.
    const Parsed cases[] = {
        {"", http, "http://example.org/foo/bar?q", "", "", "example.org", "", "/foo/bar", "q", ""},
        {"#g", http, "http://example.org/foo/bar?q#g", "", "", "example.org", "", "/foo/bar", "q", "g"},
        {"?z", http, "http://example.org/foo/bar?z", "", "", "example.org", "", "/foo/bar", "z", ""},
        {"x", http, "http://example.org/foo/x", "", "", "example.org", "", "/foo/x", "", ""},
        {"../x", http, "http://example.org/x", "", "", "example.org", "", "/x", "", ""},
        {"g/..", http, "http://example.org/foo/", "", "", "example.org", "", "/foo/", "", ""},
        {"/a/./b/%2e%2E/c", http, "http://example.org/a/c", "", "", "example.org", "", "/a/c", "", ""},
        {"//other/p", http, "http://other/p", "", "", "other", "", "/p", "", ""},
        {"\\\\other\\p", http, "http://other/p", "", "", "other", "", "/p", "", ""},
        // The base's scheme alone makes "http:path" relative; another
        // special scheme's "https:path" is absolute, "path" its host.
        {"http:path", http, "http://example.org/foo/path", "", "", "example.org", "", "/foo/path", "", ""},
        {"https:path", http, "https://path/", "", "", "path", "", "/", "", ""},
        {"velmo-app:x", http, "velmo-app:x", "", "", "", "", "x", "", ""},
        {"../c", "sc://h/a/b", "sc://h/c", "", "", "h", "", "/c", "", ""},
        {"#frag", "data:text/plain,x", "data:text/plain,x#frag", "", "", "", "", "text/plain,x", "", "frag"},
        // File references keep the base's drive letter.
        {"/x", file, "file:///C:/x", "", "", "", "", "/C:/x", "", ""},
        {"..", file, "file:///C:/", "", "", "", "", "/C:/", "", ""},
        {"D|/y", file, "file:///D:/y", "", "", "", "", "/D:/y", "", ""},
        {"\\\\server\\f", file, "file://server/f", "", "", "server", "", "/f", "", ""},
        {"?q", file, "file:///C:/dir/file?q", "", "", "", "", "/C:/dir/file", "q", ""},
    };
    for (const auto& c : cases)
        expect_parsed(c);
}

TEST(URLParser, Failures)
{
    const Failure cases[] = {
        {"httpfoo", nullptr, "relative URL without a base"},
        {"", nullptr, "relative URL without a base"},
        {"/path", nullptr, "relative URL without a base"},
        {"y", "data:text/plain,x", "relative URL without a base"},
        {"https://", nullptr, "empty host"},
        {"http:", nullptr, "empty host"},
        {"http://:80/", nullptr, "empty host"},
        {"sc://:1/", nullptr, "empty host"},
        {"http://u@/", nullptr, "credentials without a host"},
        {"sc://@/", nullptr, "credentials without a host"},
        {"https://app.velmo.example:99999/", nullptr, "port out of range"},
        {"http://h:65536/", nullptr, "port out of range"},
        {"http://h:99999999999999999999/", nullptr, "port out of range"},
        {"http://h:8a/", nullptr, "invalid port number"},
        {"http://h:-1/", nullptr, "invalid port number"},
        {"https://a b/", nullptr, "invalid domain character"},
        {"https://a<b/", nullptr, "invalid domain character"},
        {"https://%zz/", nullptr, "invalid domain character"},
        {"http://%ff/", nullptr, "invalid domain name"},
        {"https://\xff.example/", nullptr, "invalid domain name"}, // a raw malformed byte, not only %ff
        {"sc://a b/", nullptr, "invalid host character"},
        {"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
        {"http://999999999999/", nullptr, "invalid IPv4 address"},
        {"http://[::1", nullptr, "invalid IPv6 address"},
        {"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
    };
    for (const auto& c : cases)
        expect_failure(c);
}

} // namespace
} // namespace velmo::url
