#pragma once

#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

class ArgumentDecoder;

// Each decoder reads its keys in the order they are listed; the first that
// fails is the rejection.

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

Result<UpdateBeginArguments> decode_update_begin_arguments(const ArgumentDecoder& page);
Result<UpdateChunkArguments> decode_update_chunk_arguments(const ArgumentDecoder& page);
Result<UpdateInstallArguments> decode_update_install_arguments(const ArgumentDecoder& page);

} // namespace velmo::commands
