#include "commands/speech/SpeechText.h"

#include "base/Utf8.h"

namespace velmo::commands {

std::string_view first_code_points(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t seen = 0; seen < count && end < text.size(); ++seen)
        end += code_point_at(text, end).length;
    return text.substr(0, end);
}

std::string without_nul_characters(std::string_view text)
{
    // In UTF-8 the one NUL byte is U+0000 itself.
    std::string kept(text);
    std::erase(kept, '\0');
    return kept;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_blank(std::string_view text)
{
    // An ill-formed sequence reads as U+FFFD, which is not white space.
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePointAt read = code_point_at(text, pos);
        if (!is_white_space(read.code_point))
            return false;
        pos += read.length;
    }
    return true;
}

} // namespace velmo::commands
