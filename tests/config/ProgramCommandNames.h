#pragma once

#include <array>
#include <string_view>

namespace velmo::config {

// The six commands the program is meant to have: the permission tests build
// their tables from them, and the commands' tests check that the command
// table grants and handles exactly these. A seventh command changes this
// list on purpose.
inline constexpr std::array<std::string_view, 6> kProgramCommands = {
    // clang-format off
    "velmo_update_begin", "velmo_update_chunk", "velmo_update_install",
    "tts_available",      "tts_speak",          "tts_stop",
    // clang-format on
};

} // namespace velmo::config
