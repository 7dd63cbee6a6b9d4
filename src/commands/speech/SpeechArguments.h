#pragma once

#include "base/Result.h"

#include <optional>
#include <string>

namespace velmo::commands {

class ArgumentDecoder;

struct SpeakArguments {
    std::string text;
    std::optional<std::string> lang;
    float rate = 1.0f;
};

// The keys in the order they are read; the first that fails is the rejection.
Result<SpeakArguments> decode_speak_arguments(const ArgumentDecoder& page);

} // namespace velmo::commands
