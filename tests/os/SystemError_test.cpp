/*
 * Checks that the text for an errno value is its description followed by the number in
 * parentheses, and that it stays English under a Persian locale with other languages preferred. A
 * guard object switches the process-wide locale and LANGUAGE for one scope and restores both when
 * it ends, so one locale's run does not leak into the next.
 */
#include "os/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

namespace velmo::os {
namespace {

// The user's locale, for the length of a test.
class InLocale {
public:
    // Both old values are copied into strings first, because later setlocale and setenv calls may
    // overwrite or invalidate the pointers that setlocale and getenv return.
    InLocale(const char* locale, const char* languages)
        : m_locale(std::setlocale(LC_ALL, nullptr)), m_had_languages(std::getenv("LANGUAGE") != nullptr),
          m_languages(m_had_languages ? std::getenv("LANGUAGE") : "")
    {
        setenv("LANGUAGE", languages, 1);
        // A locale that is not installed makes setlocale return null and change nothing, so the
        // test must check set() before it trusts its results.
        m_set = std::setlocale(LC_ALL, locale) != nullptr;
    }
    ~InLocale()
    {
        // A LANGUAGE that was not set before is removed again, not left behind as an empty string.
        if (m_had_languages)
            setenv("LANGUAGE", m_languages.c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_ALL, m_locale.c_str());
    }
    bool set() const { return m_set; }

private:
    std::string m_locale;
    bool m_had_languages;
    std::string m_languages;
    bool m_set = false;
};

TEST(SystemErrorText, DescriptionThenNumber)
{
    EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(system_error_text(ETXTBSY), "Text file busy (os error 26)");
    EXPECT_EQ(system_error_text(4242), "Unknown error 4242 (os error 4242)");
}

TEST(SystemError, IsTheSameTextInEveryLocale)
{
    // A Persian desktop with German after Persian: the C library has a
    // German catalogue and would answer in German.
    struct Case {
        int errnum;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "No such file or directory (os error 2)"},
        {EACCES, "Permission denied (os error 13)"},
        {ETXTBSY, "Text file busy (os error 26)"},
        {4242, "Unknown error 4242 (os error 4242)"},
    };
    for (const char* locale : {"C.UTF-8", "fa_IR.UTF-8"}) {
        InLocale in(locale, "fa:de");
        ASSERT_TRUE(in.set()) << locale << " is not generated (scripts/install-deps.sh --test makes it)";
        for (const auto& c : cases)
            EXPECT_EQ(system_error_text(c.errnum), c.text) << locale;
    }
}

} // namespace
} // namespace velmo::os
