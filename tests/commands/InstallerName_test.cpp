/*
 * Checks how a file name sent for a download becomes a stored name and an installer kind, or a
 * failure text. A table of names runs through one parameterised test, which compares the name and
 * kind on success and the exact error text on refusal. The kind lookup is then tested on its own,
 * since sanitising settles the kind only after the name has been cut down.
 */
#include "commands/update/InstallerName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmo::commands {
namespace {

struct NameCase {
    std::string filename;
    std::string expected;              // the stored name, or the failure text
    std::optional<InstallerKind> kind; // nullopt: a failure
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; the quotes keep
// an empty or dots-only name visible in a failure message.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << '"' << c.filename << '"';
}

class InstallerNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(InstallerNameTest, SanitisesOrRefuses)
{
    const NameCase& c = GetParam();
    Result<InstallerName> result = sanitise_installer_name(c.filename);
    // The expected kind picks the branch, so `expected` is read as a name here and as an error
    // text below.
    if (c.kind) {
        // ASSERT rather than EXPECT, because the lines after it dereference the result, which
        // holds no name after a failure.
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->name, c.expected);
        EXPECT_EQ(result->kind, *c.kind);
    } else {
        ASSERT_FALSE(result.ok()) << result->name;
        EXPECT_EQ(result.error(), c.expected);
    }
}

// With ".deb" this makes 128 characters, the longest name the cases accept; one more letter makes
// 129 and is refused.
const std::string letters124(124, 'a');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, InstallerNameTest,
    ::testing::Values(
        // the last component, reduced to the kept characters, case kept
        NameCase {"../../Velmo Setup (2).EXE", "VelmoSetup2.EXE", InstallerKind::Exe},
        NameCase {"D:\\dl\\app-1.2.AppImage", "app-1.2.AppImage", InstallerKind::AppImage},
        NameCase {"x\\y/z\\pkg_1.deb", "pkg_1.deb", InstallerKind::Deb},
        NameCase {"SETUP.MSI", "SETUP.MSI", InstallerKind::Msi},
        NameCase {"..hidden.deb..", "hidden.deb", InstallerKind::Deb},
        NameCase {std::string("set\0up.exe", 10), "setup.exe", InstallerKind::Exe},
        NameCase {"آب\xE2\x80\x8Bx.deb", "x.deb", InstallerKind::Deb},
        // the limit counts the name after the dots are stripped
        NameCase {letters124 + ".deb", letters124 + ".deb", InstallerKind::Deb},
        NameCase {"." + letters124 + ".deb.", letters124 + ".deb", InstallerKind::Deb},
        NameCase {"a" + letters124 + ".deb", "bad installer name", std::nullopt},
        NameCase {"a/b/", "bad installer name", std::nullopt},
        NameCase {"setup.exe\\", "bad installer name", std::nullopt},
        NameCase {"", "bad installer name", std::nullopt},
        NameCase {"...", "bad installer name", std::nullopt},
        NameCase {"آب و فاضلاب", "bad installer name", std::nullopt},
        // kinds are judged on what is left
        NameCase {"...deb", "unsupported installer kind", std::nullopt},
        NameCase {"آب.deb", "unsupported installer kind", std::nullopt},
        NameCase {"setup.exe.txt", "unsupported installer kind", std::nullopt}));
// clang-format on

TEST(InstallerKindTest, IgnoresTheCaseOfTheEnding)
{
    EXPECT_EQ(installer_kind("a.AppImage"), InstallerKind::AppImage);
    EXPECT_EQ(installer_kind("A.APPIMAGE"), InstallerKind::AppImage);
    EXPECT_EQ(installer_kind("a.Deb"), InstallerKind::Deb);
    EXPECT_EQ(installer_kind("a.rpm"), std::nullopt);
    // An ending needs its dot, which is why "...deb", stripped to "deb", has no kind either.
    EXPECT_EQ(installer_kind("exe"), std::nullopt);
}

} // namespace
} // namespace velmo::commands
