#pragma once

// What the stand-alone benchmark programs share: reading their counts from
// the command line and the order statistics they report.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace velmo::bench {

// A flag followed by a count, such as "--runs 10".
struct CountFlag {
    const char* flag;
    std::size_t* value;
};

// Reads "--json" and the given counts in any order. False for anything else,
// a flag without its count, or a count that is not a positive number.
inline bool parse_counts(int argc, char** argv, bool& json, std::initializer_list<CountFlag> counts)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
            continue;
        }
        const auto* count = std::find_if(counts.begin(), counts.end(), [&](const CountFlag& c) {
            return std::strcmp(argv[i], c.flag) == 0;
        });
        if (count == counts.end() || i + 1 >= argc)
            return false;
        *count->value = std::strtoull(argv[++i], nullptr, 10);
    }
    return std::all_of(counts.begin(), counts.end(), [](const CountFlag& c) { return *c.value > 0; });
}

// Nearest rank: the smallest sample with at least `fraction` of the samples
// at or below it (0.5 is the median, the lower middle one of an even count).
inline double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace velmo::bench
