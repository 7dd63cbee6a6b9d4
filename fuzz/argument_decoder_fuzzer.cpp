// Feeds arbitrary input to the argument decoding of every command that takes
// page arguments: once as JSON text, once as a bytes payload. Decoding must
// answer with a value or a failure text, never crash or throw. The speech
// text helpers also get the raw bytes, which need not be UTF-8.

#include "api/JsonParser.h"
#include "commands/ArgumentDecoder.h"
#include "commands/speech/SpeechArguments.h"
#include "commands/speech/SpeechOptions.h"
#include "commands/speech/SpeechText.h"
#include "commands/update/UpdateArguments.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

using namespace velmo::commands;

void decode_all(const velmo::api::Payload& payload)
{
    if (auto speak = decode_speak_arguments(ArgumentDecoder("tts_speak", payload))) {
        const std::string_view text = first_code_points(speak->text, longest_spoken_text);
        if (!is_blank(text))
            (void)speak_argv(text, speak->lang, speak->rate);
    } else if (speak.error().empty()) {
        std::abort();
    }
    if (auto begin = decode_update_begin_arguments(ArgumentDecoder("velmo_update_begin", payload));
        !begin && begin.error().empty())
        std::abort();
    if (auto chunk = decode_update_chunk_arguments(ArgumentDecoder("velmo_update_chunk", payload));
        !chunk && chunk.error().empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    // The text as the shell reads a payload (long integers, skipped depths
    // and all), and as the general reader does: without exceptions it
    // yields a "discarded" value for bad text, which decodes like any other
    // non-object payload.
    if (auto payload = velmo::api::parse_json_payload(raw))
        decode_all(velmo::api::Payload(std::move(*payload)));
    decode_all(velmo::api::Payload(nlohmann::json::parse(raw, nullptr, false)));
    decode_all(velmo::api::Payload(velmo::api::Bytes(data, data + size)));

    const std::string_view cut = first_code_points(raw, longest_spoken_text);
    if (cut.size() > raw.size() || raw.substr(0, cut.size()) != cut)
        std::abort();
    (void)is_blank(raw);
    (void)language_argument(raw);
    return 0;
}
