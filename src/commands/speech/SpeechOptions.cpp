#include "commands/speech/SpeechOptions.h"

#include "commands/speech/SpeechEngine.h"
#include "commands/speech/SpeechText.h"

#include <cmath>
#include <cstdint>

namespace velmo::commands {

std::string rate_argument(float rate)
{
    // fmax/fmin rather than std::clamp: a NaN becomes the lower bound instead
    // of reaching the integer conversion.
    const float bounded = std::fmin(std::fmax(rate, 0.1f), 2.0f);
    // Single precision on purpose: in double some rates land one step away
    // (0.115 would give -88 rather than -89).
    const float scaled = (bounded - 1.0f) * 100.0f;
    return std::to_string(static_cast<std::int32_t>(std::round(scaled)));
}

std::string language_argument(std::string_view language)
{
    return std::string(language.substr(0, language.find_first_of("-_")));
}

std::vector<std::string> speak_argv(std::string_view text, const std::optional<std::string>& language, float rate)
{
    std::vector<std::string> argv {speech_client, "-r", rate_argument(rate)};
    if (language) {
        argv.emplace_back("-l");
        argv.push_back(language_argument(*language));
    }
    argv.emplace_back("--");
    argv.push_back(without_nul_characters(text));
    return argv;
}

} // namespace velmo::commands
