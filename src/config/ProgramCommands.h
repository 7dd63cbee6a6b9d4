#pragma once

#include <array>
#include <string_view>

namespace velmo::config {

// The program's own native commands, the only ones besides the shell's
// built-ins that page script can reach.
inline constexpr std::array<std::string_view, 6> kProgramCommands = {
    "velmo_update_begin", "velmo_update_chunk", "velmo_update_install",
    "tts_available",      "tts_speak",          "tts_stop",
};

} // namespace velmo::config
