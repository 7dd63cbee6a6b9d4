/*
 * Checks how a name suggested for a download becomes the name of a file on disk. The suggestion is
 * first reduced to one path component with control and direction characters replaced, then held to
 * a byte limit that leaves room for the partial file's suffix. A number goes in front of the last
 * extension when a name is taken, and the search for a free name counts upward until a caller's
 * predicate says no.
 */
#include "shell/downloads/DownloadNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmo::shell {
namespace {

TEST(DownloadNames, SuggestedNamesBecomeOnePlainFileName)
{
    struct Case {
        std::string suggested;
        std::string expected;
    };
    // Only what follows the last slash counts, and leading dots are dropped, so "../../.bashrc"
    // gives "bashrc"; when nothing is left, as for "dir/" or "..", the name is "download". Each
    // replaced character becomes one underscore however many bytes it takes: U+2028 is three bytes
    // in UTF-8 and still gives a single "_".
    const Case cases[] = {
        {"report.csv", "report.csv"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"dir/", "download"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"...hidden.txt", "hidden.txt"},
        {"a\nb\tc\x7f", "a_b_c_"},
        {"گزارش.pdf", "گزارش.pdf"},
        {"back\\slash.txt", "back\\slash.txt"},
        // What would make a notice show another name than the file's.
        {"invoice.pdf\u2028\u2028.jar", "invoice.pdf__.jar"},
        {"a\u2029b", "a_b"},
        {"ab\u202Efdp.exe", "ab_fdp.exe"},
        {"\u2066x\u2069.txt", "_x_.txt"},
        {"x\u200By\u200E\u061C.txt", "x_y__.txt"},
        {"next\u0085line\u009F.txt", "next_line_.txt"},
        {"\uFEFFbom.txt", "_bom.txt"},
        // Persian words keep their non-joiner.
        {"گزارش\u200Cها.pdf", "گزارش\u200Cها.pdf"},
        // An ill-formed byte is kept as it is.
        // clang-format off
        {"bad\xFF" "byte.txt", "bad\xFF" "byte.txt"},
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(DownloadNames, LongNamesAreCutOnACharacterBoundaryAndKeepTheirExtension)
{
    // 200 letters of two bytes make a 400-byte stem, well past the 255 bytes checked below, so
    // both calls have to cut it.
    std::string stem;
    for (int i = 0; i < 200; ++i)
        stem += "ش"; // two bytes each
    auto name = plain_file_name(stem + ".pdf");
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    // A whole letter right before the extension shows that the cut did not fall between its two
    // bytes.
    EXPECT_TRUE(name.ends_with("ش.pdf")) << name;

    // The number must come out of the stem's room as well: " (12345)" takes eight more bytes.
    auto numbered = numbered_file_name(stem + ".pdf", 12345);
    // With the suffix of the engine's partial file it must still be a name
    // the file system takes, or no long name could ever be saved.
    EXPECT_LE(numbered.size() + kPartialSuffix.size(), 255u);
    EXPECT_TRUE(numbered.ends_with("ش (12345).pdf")) << numbered;

    // Here the extension alone is over the limit, so it is the extension that gets cut, while the
    // stem and the number survive.
    auto no_stem_room = numbered_file_name("x." + std::string(300, 'e'), 7);
    EXPECT_LE(no_stem_room.size(), kMaxFileNameBytes);
    EXPECT_TRUE(no_stem_room.starts_with("x (7).")) << no_stem_room;
}

TEST(DownloadNames, NumbersGoBetweenStemAndLastExtension)
{
    struct Case {
        std::string name;
        unsigned n;
        std::string expected;
    };
    // Zero means no number at all. The split is at the last dot even when nothing follows it, and
    // a name without a dot gets its number at the end.
    const Case cases[] = {
        {"report.csv", 0, "report.csv"},
        {"report.csv", 1, "report (1).csv"},
        {"report.csv", 10, "report (10).csv"},
        {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 1, "README (1)"},
        {"csv", 3, "csv (3)"},
        {"name.", 1, "name (1)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected) << c.name << " " << c.n;
}

TEST(DownloadNames, TheFirstFreeNameSkipsEveryTakenOne)
{
    // The gap is deliberate: the plain name and (1) are taken, so the search stops at (2) and the
    // taken (3) plays no part.
    std::set<std::string> taken {"report.csv", "report (1).csv", "report (3).csv"};
    auto is_taken = [&](const std::string& name) { return taken.contains(name); };
    EXPECT_EQ(first_free_file_name("report.csv", is_taken), "report (2).csv");
    EXPECT_EQ(first_free_file_name("other.csv", is_taken), "other.csv");
    // With every name taken, the limit of 50 ends the search, and the caller gets no name instead
    // of a loop without end.
    EXPECT_EQ(first_free_file_name(
                  "report.csv", [](const std::string&) { return true; }, 50),
              std::nullopt);
}

} // namespace
} // namespace velmo::shell
