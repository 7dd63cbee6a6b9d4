/*
 * Checks how the comment signed with an installer is judged against the running release. The table
 * gives is_update() a made-up release and one comment per row, and expects a yes only for the same
 * name and machine with a higher version. The second test ties what running_release() reports to
 * the build settings and to uname().
 */
#include "commands/update/InstallerRelease.h"

#include "config/BuildSettings.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace velmo::commands {
namespace {

TEST(InstallerRelease, OnlyANewerReleaseOfThisProgramForThisMachineIsAnUpdate)
{
    const RunningRelease running {"velmo-desktop", "1.2.3", "x86_64"};
    struct Case {
        const char* comment;
        bool update;
    };
    const Case cases[] = {
        {"velmo-desktop 1.2.4 x86_64", true},
        {"velmo-desktop 1.3 x86_64", true},
        {"velmo-desktop 2 x86_64", true},
        {"velmo-desktop 1.2.3.1 x86_64", true},
        {"velmo-desktop 1.10.0 x86_64", true}, // numbers, not text: 10 > 2
        {"velmo-desktop 1.2.3 x86_64", false}, // the same
        {"velmo-desktop 1.2.3.0 x86_64", false},
        {"velmo-desktop 1.2.2 x86_64", false},
        {"velmo-desktop 1.2 x86_64", false},
        {"velmo-desktop 0.9.99 x86_64", false},
        {"velmo-desktop 18446744073709551616 x86_64", false}, // no number that large
        // Another product or machine.
        {"velmo-other 2.0 x86_64", false},
        {"Velmo-desktop 2.0 x86_64", false},
        {"velmo-desktop 2.0 aarch64", false},
        {"velmo-desktop 2.0 X86_64", false},
        // No version, or one that is not dotted numbers.
        {"velmo-desktop x86_64", false},
        {"velmo-desktop 2.0", false},
        {"velmo-desktop v2.0 x86_64", false},
        {"velmo-desktop 2.0-rc1 x86_64", false},
        {"velmo-desktop 2..0 x86_64", false},
        {"velmo-desktop 2.0. x86_64", false},
        {"velmo-desktop .2 x86_64", false},
        {"velmo-desktop +2 x86_64", false},
        {"velmo-desktop -2 x86_64", false},
        // Words apart by single spaces, and nothing else.
        {"velmo-desktop  2.0 x86_64", false},
        {"velmo-desktop 2.0 x86_64 ", false},
        {" velmo-desktop 2.0 x86_64", false},
        {"velmo-desktop\t2.0\tx86_64", false},
        {"velmo-desktop 2.0 x86_64 extra", false},
        {"", false},
        // The default comment of minisign itself.
        {"timestamp:1700000000\tfile:velmo.AppImage\thashed", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_update(c.comment, running), c.update) << '"' << c.comment << '"';
}

TEST(InstallerRelease, TheRunningReleaseIsThisBuildOnThisMachine)
{
    // The machine is asked for at run time, so the test holds on every architecture it is built
    // for.
    struct utsname system {};
    ASSERT_EQ(uname(&system), 0);
    const RunningRelease& running = running_release();
    EXPECT_EQ(running.name, "velmo-desktop");
    EXPECT_EQ(running.version, config::kVersion);
    EXPECT_EQ(running.machine, system.machine);
}

} // namespace
} // namespace velmo::commands
