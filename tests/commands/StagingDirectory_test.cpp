#include "commands/update/InstallerDownload.h"
#include "commands/update/StagingDirectory.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace velmo::commands {
namespace {

using namespace velmo::testing;
namespace fs = std::filesystem;

constexpr uid_t kSomeoneElse = 65534;

void make_directory(const std::string& path, fs::perms mode)
{
    fs::create_directory(path);
    fs::permissions(path, mode);
}

void give_away(const std::string& path)
{
    ASSERT_EQ(::lchown(path.c_str(), kSomeoneElse, kSomeoneElse), 0) << path;
}

// Where TMPDIR points, and who could rename what lies on the way to the
// staging directory. Each setup returns the TMPDIR to use under `root`
// (a private directory of ours in the sticky /tmp).
struct AncestorCase {
    const char* name;
    bool needs_root; // to give a directory or link to another user
    std::function<std::string(const std::string& root)> setup;
    const char* error; // nullptr: the download begins
};

void PrintTo(const AncestorCase& c, std::ostream* out)
{
    *out << c.name;
}

class StagingDirectoryAncestorTest : public ::testing::TestWithParam<AncestorCase> {
protected:
    DownloadEnvironment env;
    UpdateSlot slot;
};

TEST_P(StagingDirectoryAncestorTest, OnlyRootAndWeMayChangeTheWayThere)
{
    const AncestorCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory away";
    const std::string tmpdir = c.setup(env.root().path());
    ScopedEnv tmpdir_env("TMPDIR", tmpdir);

    Result<std::string> begun = begin_download(slot, "x.deb", 0);
    if (!c.error) {
        ASSERT_TRUE(begun.ok()) << begun.error();
        EXPECT_EQ(*begun, tmpdir + "/velmo-update/x.deb");
        EXPECT_TRUE(fs::is_regular_file(*begun));
        return;
    }
    EXPECT_EQ(error_of(begun), c.error);
    // Judged before anything is made there.
    std::error_code unreachable;
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmpdir + "/velmo-update", unreachable)));
    EXPECT_FALSE(slot.lock().value().record().path.has_value());
}

const char* const kRefused = "Permission denied (os error 13)";

INSTANTIATE_TEST_SUITE_P(
    Ancestors, StagingDirectoryAncestorTest,
    ::testing::Values(
        // Others may add entries, but not rename ours: like /tmp.
        AncestorCase {"StickyWorldWritableParent", false,
                      [](const std::string& root) {
                          make_directory(root + "/shared", fs::perms::all | fs::perms::sticky_bit);
                          return root + "/shared";
                      },
                      nullptr},
        AncestorCase {"WorldWritableParent", false,
                      [](const std::string& root) {
                          make_directory(root + "/shared", fs::perms::all);
                          return root + "/shared";
                      },
                      kRefused},
        AncestorCase {"GroupWritableParent", false,
                      [](const std::string& root) {
                          make_directory(root + "/team", fs::perms::owner_all | fs::perms::group_all);
                          return root + "/team";
                      },
                      kRefused},
        // The parent itself is fine, but the one above it lets anybody
        // rename the parent away.
        AncestorCase {"WorldWritableGrandparent", false,
                      [](const std::string& root) {
                          make_directory(root + "/shared", fs::perms::all);
                          make_directory(root + "/shared/mine", fs::perms::owner_all);
                          return root + "/shared/mine";
                      },
                      kRefused},
        // Its owner may make it writable at any moment.
        AncestorCase {"ParentOwnedByAnotherUser", true,
                      [](const std::string& root) {
                          make_directory(root + "/theirs",
                                         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                             | fs::perms::others_read | fs::perms::others_exec);
                          give_away(root + "/theirs");
                          return root + "/theirs";
                      },
                      kRefused},
        // The owner of a sticky directory may still rename anything in it.
        AncestorCase {"StickyParentOwnedByAnotherUser", true,
                      [](const std::string& root) {
                          make_directory(root + "/theirs", fs::perms::all | fs::perms::sticky_bit);
                          give_away(root + "/theirs");
                          return root + "/theirs";
                      },
                      kRefused},
        // A link in TMPDIR is followed, relative to where it stands.
        AncestorCase {"OurLinkToAPrivateDirectory", false,
                      [](const std::string& root) {
                          make_directory(root + "/private", fs::perms::owner_all);
                          make_directory(root + "/links", fs::perms::owner_all);
                          fs::create_directory_symlink("../private", root + "/links/tmp");
                          return root + "/links/tmp";
                      },
                      nullptr},
        AncestorCase {"OurLinkToAWorldWritableDirectory", false,
                      [](const std::string& root) {
                          make_directory(root + "/shared", fs::perms::all);
                          fs::create_directory_symlink(root + "/shared", root + "/tmp");
                          return root + "/tmp";
                      },
                      kRefused},
        // In a sticky directory its owner may point it elsewhere at any time.
        AncestorCase {"SomeoneElsesLinkInAStickyDirectory", true,
                      [](const std::string& root) {
                          make_directory(root + "/private", fs::perms::owner_all);
                          make_directory(root + "/shared", fs::perms::all | fs::perms::sticky_bit);
                          fs::create_directory_symlink(root + "/private", root + "/shared/tmp");
                          give_away(root + "/shared/tmp");
                          return root + "/shared/tmp";
                      },
                      kRefused},
        AncestorCase {"LinkLoop", false,
                      [](const std::string& root) {
                          fs::create_directory_symlink(root + "/loop", root + "/loop");
                          return root + "/loop";
                      },
                      "Too many levels of symbolic links (os error 40)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Parents that begin makes itself must pass the same rule at the next begin,
// whatever the umask would have let through.
TEST(StagingDirectoryParentsTest, MadeClosedToOthersWhateverTheUmask)
{
    DownloadEnvironment env;
    UpdateSlot slot;
    const mode_t saved = ::umask(0);
    ScopedEnv deeper("TMPDIR", env.root() / "a/b");

    EXPECT_TRUE(begin_download(slot, "x.deb", 0).ok());
    EXPECT_TRUE(begin_download(slot, "x.deb", 0).ok());
    EXPECT_EQ(permission_bits(env.root() / "a"), 0755u);
    EXPECT_EQ(permission_bits(env.root() / "a/b"), 0755u);
    EXPECT_EQ(permission_bits(env.root() / "a/b/velmo-update"), 0700u);
    ::umask(saved);
}

} // namespace
} // namespace velmo::commands
