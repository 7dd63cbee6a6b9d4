#include "commands/CommandArguments.h"

#include "commands/ArgumentDecoder.h"

#include <utility>

namespace velmo::commands {

Result<SpeakArguments> decode_speak_arguments(const api::Payload& payload)
{
    const ArgumentDecoder decoder("tts_speak", payload);
    auto text = decoder.required_string("text");
    if (!text)
        return fail(text.error());
    auto lang = decoder.optional_string("lang");
    if (!lang)
        return fail(lang.error());
    auto rate = decoder.optional_f32("rate", 1.0f);
    if (!rate)
        return fail(rate.error());
    return SpeakArguments {std::string(*text), std::move(*lang), *rate};
}

Result<UpdateBeginArguments> decode_update_begin_arguments(const api::Payload& payload)
{
    const ArgumentDecoder decoder("velmo_update_begin", payload);
    auto filename = decoder.required_string("filename");
    if (!filename)
        return fail(filename.error());
    auto total = decoder.optional_u64("total", 0);
    if (!total)
        return fail(total.error());
    return UpdateBeginArguments {std::string(*filename), *total};
}

Result<UpdateChunkArguments> decode_update_chunk_arguments(const api::Payload& payload)
{
    const ArgumentDecoder decoder("velmo_update_chunk", payload);
    auto data = decoder.required_string("data");
    if (!data)
        return fail(data.error());
    return UpdateChunkArguments {*data};
}

Result<UpdateInstallArguments> decode_update_install_arguments(const api::Payload& payload)
{
    const ArgumentDecoder decoder("velmo_update_install", payload);
    auto signature = decoder.optional_string("signature");
    if (!signature)
        return fail(signature.error());
    return UpdateInstallArguments {std::move(*signature)};
}

} // namespace velmo::commands
