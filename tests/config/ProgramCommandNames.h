#pragma once

#include <array>
#include <string_view>

namespace velmo::config {

// The program's six commands, which the layer above hands to the permission
// builders; the commands' own tests check that their table names the same.
inline constexpr std::array<std::string_view, 6> kProgramCommands = {
    "velmo_update_begin", "velmo_update_chunk", "velmo_update_install",
    "tts_available",      "tts_speak",          "tts_stop",
};

} // namespace velmo::config
