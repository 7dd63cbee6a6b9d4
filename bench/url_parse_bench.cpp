// velmo-bench-url-parse: time of one parse of the panel address, the text the
// shell parses at start and the access check reads from every calling
// document. Prints the median of several rounds, each the mean over many
// parses, so that one descheduled round on a busy machine does not count.
//
//   velmo-bench-url-parse [--rounds N] [--parses P] [ADDRESS]
//
// ADDRESS defaults to the panel address of this build.

#include "BenchSettings.h"
#include "url/URLParser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping a parse whose result is never read.
volatile std::size_t g_sink = 0;

} // namespace

int main(int argc, char** argv)
{
    std::size_t rounds = 31;
    std::size_t parses = 200000;
    std::string address(velmo::bench::kPanelAddress);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--parses") == 0 && i + 1 < argc)
            parses = std::strtoull(argv[++i], nullptr, 10);
        else
            address = argv[i];
    }
    if (rounds == 0 || parses == 0) {
        std::fprintf(stderr, "usage: velmo-bench-url-parse [--rounds N] [--parses P] [ADDRESS]\n");
        return 2;
    }
    auto first = velmo::url::parse(address);
    if (!first) {
        std::fprintf(stderr, "%s does not parse: %s\n", address.c_str(),
                     std::string(velmo::url::describe(first.error())).c_str());
        return 1;
    }

    std::vector<double> per_parse_ns;
    for (std::size_t round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < parses; ++i) {
            auto url = velmo::url::parse(address);
            g_sink = g_sink + url->scheme.size();
        }
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        per_parse_ns.push_back(elapsed.count() / static_cast<double>(parses));
    }
    std::sort(per_parse_ns.begin(), per_parse_ns.end());
    std::printf("%s\nparse: median %.1f ns, min %.1f ns, max %.1f ns (%zu rounds of %zu)\n", address.c_str(),
                per_parse_ns[rounds / 2], per_parse_ns.front(), per_parse_ns.back(), rounds, parses);
    return 0;
}
