#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace velmo::commands {

inline constexpr std::string_view kUpdateProgressEvent = "velmo://update-progress";

// The payload of the progress event sent after every stored chunk.
struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0; // 0: the page announced no size

    // 0 to 100, rounded half away from zero and capped, since more than the
    // announced size may arrive; -1 when no size was announced.
    std::int32_t percent() const;

    // {"received":…,"total":…,"percent":…}, keys in that order.
    nlohmann::ordered_json to_json() const;
};

} // namespace velmo::commands
