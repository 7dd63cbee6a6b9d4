#pragma once

#include "base/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::config {

// A version as Semantic Versioning 2.0.0 writes it: "1.2.3-rc.1+build.5".
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release; // without the "-"; empty for none
    std::string build;       // without the "+"; empty for none

    static Result<SemanticVersion> parse(std::string_view);

    bool operator==(const SemanticVersion&) const = default;
};

} // namespace velmo::config
