/*
 * Points gettext at the message catalogues beside the executable and fills numbered placeholders
 * into sentences. The numbers let a translation use the values in another order than the source
 * sentence.
 */
#include "shell/window/Words.h"

#include "base/ExecutablePath.h"

#include <clocale>
#include <libintl.h>

namespace velmo::shell {

namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

} // namespace

void use_the_users_language()
{
    std::setlocale(LC_ALL, "");
    const std::string directory = beside_executable(kLocaleRelativeDirectory);
    bindtextdomain(kTextDomain.data(), directory.c_str());
    // Whatever the locale's character set, GTK takes UTF-8.
    bind_textdomain_codeset(kTextDomain.data(), "UTF-8");
}

std::string fill_in(std::string_view sentence, const std::vector<std::string_view>& values)
{
    std::string out;
    out.reserve(sentence.size());
    for (std::size_t at = 0; at < sentence.size();) {
        if (sentence[at] != '%' || at + 1 >= sentence.size()) {
            out += sentence[at++];
            continue;
        }
        if (sentence[at + 1] == '%') {
            out += '%';
            at += 2;
            continue;
        }
        // "%N$s", N from 1.
        std::size_t end = at + 1;
        std::size_t number = 0;
        while (end < sentence.size() && g_ascii_isdigit(sentence[end]))
            number = number * 10 + static_cast<std::size_t>(sentence[end++] - '0');
        // Whatever is not a placeholder for a given value, such as "%0$s", or "%3$s" with two
        // values, stays as written: the "%" is copied here and the rest follows as plain
        // characters.
        if (number == 0 || number > values.size() || sentence.substr(end, 2) != "$s") {
            out += sentence[at++];
            continue;
        }
        // The isolates keep a right-to-left value from reordering the words around it, and the
        // reverse.
        out += kFirstStrongIsolate;
        out += values[number - 1];
        out += kPopDirectionalIsolate;
        at = end + 2;
    }
    return out;
}

} // namespace velmo::shell
