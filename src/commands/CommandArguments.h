#pragma once

#include "api/Invocation.h"
#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

// The page arguments of the commands that have any, decoded in the order
// their keys are listed; decoding stops at the first failure, whose text is
// the rejection.

struct SpeakArguments {
    std::string text;
    std::optional<std::string> lang;
    float rate = 1.0f;
};

struct UpdateBeginArguments {
    std::string filename;
    std::uint64_t total = 0;
};

// Views the payload it was decoded from, which outlives the command's body.
struct UpdateChunkArguments {
    std::string_view data;
};

// Read only in a build with an update key.
struct UpdateInstallArguments {
    std::optional<std::string> signature;
};

Result<SpeakArguments> decode_speak_arguments(const api::Payload& payload);
Result<UpdateBeginArguments> decode_update_begin_arguments(const api::Payload& payload);
Result<UpdateChunkArguments> decode_update_chunk_arguments(const api::Payload& payload);
Result<UpdateInstallArguments> decode_update_install_arguments(const api::Payload& payload);

} // namespace velmo::commands
