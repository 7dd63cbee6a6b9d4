/*
 * Parses addresses from tables and checks the origin each one yields, first as serialized text and
 * then compared with a second origin. Both tests go through one helper, which falls back to an
 * opaque origin. Opaque origins serialize as "null" and equal nothing, not even one made from the
 * same address.
 */
#include "url/URLParser.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::url {
namespace {

Origin origin_of(const char* address)
{
    auto url = parse(address);
    // Recorded explicitly because the opaque fallback would satisfy rows that expect "null" or
    // false. ASSERT macros need a void function.
    if (!url)
        ADD_FAILURE() << address << " does not parse: " << describe(url.error());
    return url ? url->origin() : Origin::opaque();
}

TEST(Origin, Serialization)
{
    struct Case {
        const char* address;
        const char* origin;
    };
    const Case cases[] = {
        {"https://app.velmo.example/app/raviv-utilities?standalone=1", "https://app.velmo.example"},
        {"https://user:pw@APP.velmo.example:443/x#y", "https://app.velmo.example"},
        {"https://h:8443/", "https://h:8443"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"ws://h:80/", "ws://h"},
        {"blob:https://a.example/uuid", "https://a.example"},
        // Opaque: no host to compare, or a scheme without network origins.
        {"blob:ftp://a.example/uuid", "null"},
        {"blob:not a url", "null"},
        {"data:text/html,hi", "null"},
        {"about:blank", "null"},
        {"file:///etc/passwd", "null"},
        {"velmo-app://localhost/index.html", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(origin_of(c.address).serialize(), c.origin) << c.address;
}

TEST(Origin, SameOrigin)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"https://h/a", "https://H:443/b?c", true},
        {"https://h/", "http://h/", false},
        {"https://h/", "https://h:8443/", false},
        {"https://h/", "https://h./", false},
        {"https://sub.h/", "https://h/", false},
        {"http://127.0.0.1/", "http://0x7f.1/", true},
        {"data:x", "data:x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(origin_of(c.a).is_same_origin(origin_of(c.b)), c.same) << c.a << " vs " << c.b;
}

} // namespace
} // namespace velmo::url
