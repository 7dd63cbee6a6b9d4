// Parses arbitrary input as an absolute URL and against a base. Whatever
// parses must serialize to printable ASCII and read back as the same URL.

#include "url/URLParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace velmo::url;

// Holds a URL that parse() accepted to its own serialization, comparing both the parsed form and
// the text, so a mismatch in either one aborts.
void check_round_trip(const URL& url)
{
    const std::string href = url.href();
    for (char c : href) {
        // Where plain char is signed, bytes from 0x80 up are negative and fail the first test;
        // where it is unsigned, the second catches them.
        if (c < 0x20 || c > 0x7E) {
            std::fprintf(stderr, "unencoded byte in %s\n", href.c_str());
            std::abort();
        }
    }
    // No base is passed, so even a URL resolved from relative input must serialize as absolute.
    auto again = parse(href);
    if (!again || !(*again == url) || again->href() != href) {
        std::fprintf(stderr, "%s does not read back as itself\n", href.c_str());
        std::abort();
    }
    if (url.is_special() && !url.host)
        std::abort();
    (void)url.origin().serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const URL http_base = parse("https://app.velmo.example/a/b?q#f").value();
    static const URL file_base = parse("file:///C:/dir/file").value();
    static const URL opaque_base = parse("sc:opaque").value();

    if (auto url = parse(input))
        check_round_trip(*url);
    // The same input may fail against one base and parse against another; a failed parse is no
    // finding.
    for (const URL* base : {&http_base, &file_base, &opaque_base}) {
        if (auto url = parse(input, base))
            check_round_trip(*url);
    }
    return 0;
}
