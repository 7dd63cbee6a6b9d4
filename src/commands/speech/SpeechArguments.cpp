#include "commands/speech/SpeechArguments.h"

#include "commands/ArgumentDecoder.h"

#include <utility>

namespace velmo::commands {

Result<SpeakArguments> decode_speak_arguments(const ArgumentDecoder& page)
{
    auto text = page.required_string("text");
    if (!text)
        return fail(text.error());
    auto lang = page.optional_string("lang");
    if (!lang)
        return fail(lang.error());
    auto rate = page.optional_f32("rate", 1.0f);
    if (!rate)
        return fail(rate.error());
    return SpeakArguments {std::string(*text), std::move(*lang), *rate};
}

} // namespace velmo::commands
