#include "commands/update/InstallerHandoff.h"

#include "commands/update/ExitTimer.h"
#include "commands/update/InstallerDownload.h"

#include "RecordingLauncher.h"
#include "TestSettings.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace velmo::commands {
namespace {

using namespace velmo::testing;
namespace fs = std::filesystem;

class HandoffTest : public ::testing::Test {
protected:
    // Begins `name` and stores `bytes` in one chunk (none when empty).
    std::string download(const std::string& name, std::uint64_t total, const std::string& bytes)
    {
        Result<std::string> path = begin_download(slot, name, total);
        EXPECT_TRUE(path.ok()) << path.error();
        if (!bytes.empty()) {
            EXPECT_TRUE(store_chunk(*app, slot, encode_base64(bytes)).ok());
        }
        return path.ok() ? *path : std::string();
    }

    Result<std::string> install(os::ProcessLauncher& with) { return install_update(app, slot, with, clock, nullptr); }
    Result<std::string> install() { return install(launcher); }

    UpdateSlot::Record record() { return slot.lock().value().record(); }

    DownloadEnvironment env;
    std::shared_ptr<ExitRecordingApplication> app = std::make_shared<ExitRecordingApplication>();
    UpdateSlot slot;
    RecordingLauncher launcher;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(HandoffTest, NothingToInstallWithoutADownload)
{
    EXPECT_EQ(error_of(install()), "no download in progress");
    EXPECT_TRUE(launcher.starts.empty());
}

// Every way the file on disk and the counts can disagree. None starts anything.
struct IncompleteCase {
    const char* name;
    std::uint64_t total;
    std::string bytes;
    std::function<void(const std::string& path)> tamper;
    const char* error;
};

void PrintTo(const IncompleteCase& c, std::ostream* out)
{
    *out << c.name;
}

class IncompleteDownloadTest : public HandoffTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteDownloadTest, IsNotStarted)
{
    const IncompleteCase& c = GetParam();
    const std::string path = download("x.deb", c.total, c.bytes);
    if (c.tamper)
        c.tamper(path);

    const UpdateSlot::Record before = record();

    EXPECT_EQ(error_of(install()), c.error);
    EXPECT_TRUE(launcher.starts.empty());
    const UpdateSlot::Record after = record();
    EXPECT_EQ(after.path, before.path);
    EXPECT_EQ(after.received, before.received);
    EXPECT_EQ(after.total, before.total);
}

const auto kNoTamper = std::function<void(const std::string&)> {};

INSTANTIATE_TEST_SUITE_P(
    Downloads, IncompleteDownloadTest,
    ::testing::Values(
        IncompleteCase {"NoChunkYet", 0, "", kNoTamper, "incomplete download"},
        IncompleteCase {"NoChunkYetWithSize", 5, "", kNoTamper, "incomplete download"},
        IncompleteCase {"TooFew", 100, std::string(90, 'x'), kNoTamper, "size mismatch"},
        IncompleteCase {"TooMany", 100, std::string(110, 'x'), kNoTamper, "size mismatch"},
        IncompleteCase {"GrewAfterTheLastChunk", 5, "12345",
                        [](const std::string& path) { write_file(path, "123456"); }, "incomplete download"},
        IncompleteCase {"Removed", 5, "12345", [](const std::string& path) { fs::remove(path); },
                        "incomplete download"},
        // Since begin, others may rename what is above the download
        // directory: the file found under the path proves nothing.
        IncompleteCase {"TmpdirOpenedToOthers", 5, "12345",
                        [](const std::string& path) {
                            fs::permissions(fs::path(path).parent_path().parent_path(), fs::perms::all);
                        },
                        "incomplete download"},
        IncompleteCase {"SymbolicLinkInPlaceOfTheFile", 5, "12345",
                        [](const std::string& path) {
                            fs::rename(path, path + ".real");
                            fs::create_symlink(path + ".real", path);
                        },
                        "incomplete download"},
        // Same name, same size, but not the file that was written.
        IncompleteCase {"Replaced", 5, "12345",
                        [](const std::string& path) {
                            write_file(path + ".new", "12345");
                            fs::rename(path + ".new", path);
                        },
                        "incomplete download"}),
    [](const auto& test) { return std::string(test.param.name); });

// A chunk whose write failed part-way is cut off again, so install starts
// what the chunks before it stored; if the cut failed too, the file holds
// more than was counted and is not started.
TEST_F(HandoffTest, WriteThatFailedPartWayLeavesTheDownloadAsItWas)
{
    struct FailAfterOneByte : os::FileWriter {
        Result<std::size_t, int> write(int fd, const char* data, std::size_t size) override
        {
            if (done)
                return fail(ENOSPC);
            done = true;
            return os::system_file_writer().write(fd, data, 1);
        }
        Result<Done, int> truncate(int fd, std::uint64_t size) override
        {
            if (cut_fails)
                return fail(EIO);
            return os::system_file_writer().truncate(fd, size);
        }
        bool done = false;
        bool cut_fails = false;
    };

    for (const bool cut_fails : {true, false}) {
        SCOPED_TRACE(cut_fails ? "the cut failed" : "the cut was made");
        const std::string path = download("x.deb", 0, "abc");
        FailAfterOneByte writer;
        writer.cut_fails = cut_fails;
        ASSERT_FALSE(store_chunk(*app, slot, "ZGVm", writer).ok());
        if (cut_fails) {
            EXPECT_EQ(error_of(install()), "incomplete download");
            EXPECT_TRUE(launcher.starts.empty());
        } else {
            EXPECT_EQ(value_of(install()), path);
            EXPECT_EQ(read_file(path), "abc");
        }
    }
}

// How each kind is started, and that the shell then asks to exit.
struct LaunchCase {
    const char* name;
    std::string bytes;
    std::function<std::vector<std::string>(const std::string& path)> argv;
    bool search_path;
    mode_t mode_after;    // 0644 is how begin leaves it
    bool from_descriptor; // started from the checked file, not by its name
};

void PrintTo(const LaunchCase& c, std::ostream* out)
{
    *out << c.name;
}

class LaunchTest : public HandoffTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, StartsTheInstallerAsItsKindRequires)
{
    const LaunchCase& c = GetParam();
    const std::string path = download(c.name, c.bytes.size(), c.bytes);
    const std::size_t events = app->emitted.size();

    EXPECT_EQ(value_of(install()), path);

    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].argv, c.argv(path));
    EXPECT_EQ(launcher.starts[0].search_path, c.search_path);
    EXPECT_EQ(launcher.starts[0].output, os::ChildOutput::Null);
    EXPECT_EQ(launcher.starts[0].program, c.from_descriptor ? std::optional(record().file) : std::nullopt);
    EXPECT_EQ(permission_bits(path), c.mode_after);
    EXPECT_EQ(app->watched, std::vector {RecordingLauncher::pid_of(0)});
    EXPECT_EQ(app->emitted.size(), events);
}

const auto kWindowsArgs = [](const std::string& path) {
    return std::vector<std::string> {path, "/S", "/UPDATE", "/R"};
};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, LaunchTest,
    ::testing::Values(
        LaunchCase {"SETUP.EXE", "12345", kWindowsArgs, false, 0644, false},
        LaunchCase {"setup.msi", "12345", kWindowsArgs, false, 0644, false},
        LaunchCase {"app.AppImage", "\x7f" "ELF\x02",
                    [](const std::string& path) { return std::vector<std::string> {path}; }, false, 0755, true},
        LaunchCase {"script.AppImage", "#!/bin/sh\n",
                    [](const std::string& path) { return std::vector<std::string> {path}; }, false, 0755, false},
        LaunchCase {"pkg.deb", "12345",
                    [](const std::string& path) { return std::vector<std::string> {"xdg-open", path}; }, true,
                    0644, false}),
    [](const auto& test) {
        std::string name = test.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });
// clang-format on

// Staged in the user's own runtime directory, because another user holds
// the staging directory's name, a download is checked and started there.
TEST_F(HandoffTest, ADownloadStagedAroundSomeoneElsesDirectoryStartsFromWhereItWent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory away";
    const std::string runtime = env.root() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime);
    fs::create_directory(env.directory());
    ASSERT_EQ(::chown(env.directory().c_str(), 65534, 65534), 0);

    const std::string path = download("pkg.deb", 5, "12345");
    EXPECT_EQ(path, runtime + "/velmo-update/pkg.deb");
    EXPECT_EQ(value_of(install()), path);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].argv, (std::vector<std::string> {"xdg-open", path}));
}

// Without a key whatever the page sends is started anyway; the slot stays
// as open as before the start.
TEST_F(HandoffTest, AStartLeavesTheSlotOpenWithoutAKey)
{
    const std::string first = download("pkg.deb", 0, "12345");
    ASSERT_EQ(value_of(install()), first);

    EXPECT_EQ(value_of(store_chunk(*app, slot, encode_base64("678"))), 8u);
    const std::string second = download("other.deb", 0, "abc");
    EXPECT_EQ(value_of(install()), second);
    EXPECT_EQ(launcher.starts.size(), 2u);
}

TEST_F(HandoffTest, SuccessfulStartEndsTheShellWithStatusZero)
{
    download("x.deb", 0, "12345");
    ASSERT_TRUE(install().ok());

    EXPECT_EQ(clock->wait_for_sleeper(), ManualClock::kStart + kExitDelay);
    clock->advance(kExitDelay);
    const auto request = app->wait_for_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->status, 0);
}

TEST_F(HandoffTest, FailedStartReportsTheSystemTextAndKeepsTheShellRunning)
{
    download("x.deb", 0, "12345");
    launcher.outcome_of = [](const std::vector<std::string>&) { return RecordingLauncher::Outcome {ENOENT, 0}; };

    EXPECT_EQ(error_of(install()), "No such file or directory (os error 2)");
    EXPECT_EQ(error_of(install()), "No such file or directory (os error 2)");
    EXPECT_TRUE(app->watched.empty());
    // No timer started: a started one reads the clock before install returns.
    EXPECT_EQ(clock->reads(), 0u);
    EXPECT_EQ(app->request_count(), 0u);
}

// In a build with an update key. The fixture's installer is a script named
// .AppImage, so it is started by its path.
class SignedHandoffTest : public HandoffTest {
protected:
    std::string download_installer(std::uint64_t total = kInstaller.size())
    {
        return download("installer.AppImage", total, kInstaller);
    }

    Result<std::string> install_signed(std::optional<std::string_view> text,
                                       os::FileReader& reader = os::system_file_reader())
    {
        const SignatureCheck check {key, text, reader, running};
        return install_update(app, slot, launcher, clock, &check);
    }

    // The fixture is signed as release 1.2.0 for x86_64.
    RunningRelease running {"velmo-desktop", "1.0.0", "x86_64"};

    inline static const std::string kInstaller = signature_fixture("installer.AppImage");
    const UpdatePublicKey key = fixture_update_key();
    const std::string signature = signature_fixture("installer.AppImage.minisig");
};

TEST_F(SignedHandoffTest, StartsOnlyWhatTheKeySigned)
{
    const std::string path = download_installer();

    EXPECT_EQ(error_of(install_signed(std::nullopt)), "signature required");
    EXPECT_EQ(error_of(install_signed(signature_fixture("installer.AppImage.other-key.minisig"))), "bad signature");
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(permission_bits(path), 0644u) << "a refused installer was made executable";

    EXPECT_EQ(value_of(install_signed(signature)), path);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].argv, std::vector<std::string> {path});
    EXPECT_EQ(permission_bits(path), 0755u);
}

TEST_F(SignedHandoffTest, StartsNoReleaseThatIsNotAnUpdate)
{
    const std::string path = download_installer();
    for (RunningRelease release :
         {RunningRelease {"velmo-desktop", "1.2.0", "x86_64"}, RunningRelease {"velmo-desktop", "1.3.0", "x86_64"},
          RunningRelease {"velmo-desktop", "1.0.0", "aarch64"}, RunningRelease {"velmo-other", "1.0.0", "x86_64"}}) {
        running = release;
        EXPECT_EQ(error_of(install_signed(signature)), kNotAnUpdate)
            << release.name << ' ' << release.version << ' ' << release.machine;
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(permission_bits(path), 0644u) << "a refused installer was made executable";
    EXPECT_EQ(app->request_count(), 0u);
}

TEST_F(SignedHandoffTest, AnUnfinishedDownloadSaysSoWhateverItsSignature)
{
    EXPECT_EQ(error_of(install_signed(std::nullopt)), "no download in progress");
    download("installer.AppImage", 0, "");
    EXPECT_EQ(error_of(install_signed(signature)), "incomplete download");
    download_installer(kInstaller.size() + 1);
    EXPECT_EQ(error_of(install_signed(std::nullopt)), "size mismatch");
    EXPECT_TRUE(launcher.starts.empty());
}

// An opener or a script reads a started installer by its name after the
// command returned: had a page been able to empty and refill the file, or add
// to it, unsigned bytes would run. A second install starts the same file.
TEST_F(SignedHandoffTest, NothingRewritesAStartedInstaller)
{
    const std::string path = download_installer();
    ASSERT_EQ(value_of(install_signed(signature)), path);

    EXPECT_EQ(error_of(store_chunk(*app, slot, encode_base64("exec evil"))), "installer already started");
    EXPECT_EQ(error_of(begin_download(slot, "installer.AppImage", 0)), "installer already started");
    EXPECT_EQ(error_of(begin_download(slot, "other.deb", 0)), "installer already started");
    EXPECT_EQ(read_file(path), kInstaller);
    EXPECT_FALSE(fs::exists(env.installer("other.deb")));
    EXPECT_EQ(record().received, kInstaller.size());

    EXPECT_EQ(value_of(install_signed(signature)), path);
    EXPECT_EQ(launcher.starts.size(), 2u);
}

// A refused installer seals nothing: the page may send it again.
TEST_F(SignedHandoffTest, ARefusedInstallerLeavesTheSlotOpen)
{
    download("installer.AppImage", 0, "not signed");
    EXPECT_EQ(error_of(install_signed(signature)), "bad signature");

    const std::string path = download_installer();
    EXPECT_EQ(value_of(install_signed(signature)), path);
}

// Reads as the system does, after doing what the test asks before the first
// read, or fails every read.
class HookedReader final : public os::FileReader {
public:
    Result<std::size_t, int> read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) override
    {
        if (before_first_read)
            std::exchange(before_first_read, {})();
        if (error)
            return fail(error);
        return os::system_file_reader().read_at(fd, buffer, size, offset);
    }

    std::function<void()> before_first_read;
    int error = 0;
};

TEST_F(SignedHandoffTest, AFileThatCannotBeReadIsNotStarted)
{
    const std::string path = download_installer();
    HookedReader reader;
    reader.error = EIO;

    EXPECT_EQ(error_of(install_signed(signature, reader)), "Input/output error (os error 5)");
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(permission_bits(path), 0644u);
}

// The signature is checked on the open file; what is started by its path must
// still be that file when it starts.
TEST_F(SignedHandoffTest, AFileReplacedWhileItsSignatureIsCheckedIsNotStarted)
{
    const std::string path = download_installer();
    HookedReader reader;
    reader.before_first_read = [&] {
        write_file(path + ".new", kInstaller);
        fs::rename(path + ".new", path);
    };

    EXPECT_EQ(error_of(install_signed(signature, reader)), "incomplete download");
    EXPECT_TRUE(launcher.starts.empty());
}

// Against the real process start, with stand-ins for the outside programs.
class RealLaunchTest : public HandoffTest {
protected:
    // A script that records its arguments and where its output goes.
    void install_fake(const std::string& path) const
    {
        write_file(path,
                   "#!/bin/sh\n"
                   "out=$(readlink /proc/$$/fd/1)\n"
                   "{ printf '%s\\0' \"$@\"; printf '%s\\n' \"$out\"; } >> \"$FAKE_LOG\"\n");
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    // Reaps the child the shell left to the event loop, so its log is complete.
    void reap_started_child()
    {
        ASSERT_EQ(app->watched.size(), 1u);
        int status = 0;
        ASSERT_EQ(::waitpid(app->watched[0], &status, 0), app->watched[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // What the shell starts its programs with, taken as the test has set it.
    Result<std::string> install_for_real()
    {
        const Environment now = Environment::of_this_process();
        return install(*os::system_launcher_with(now));
    }

    TempDir bin;
    std::string log = env.root() / "log";
    ScopedEnv log_env {"FAKE_LOG", log};
};

TEST_F(RealLaunchTest, DebGoesToTheOpenerFoundThroughPath)
{
    install_fake(bin / "xdg-open");
    ScopedEnv path_env("PATH", bin.path() + ":/usr/bin:/bin");
    const std::string path = download("pkg.deb", 5, "12345");

    ASSERT_EQ(value_of(install_for_real()), path);
    reap_started_child();
    EXPECT_EQ(read_file(log), path + '\0' + "/dev/null\n");
}

TEST_F(RealLaunchTest, MissingOpenerFails)
{
    ScopedEnv path_env("PATH", bin.path());
    download("pkg.deb", 5, "12345");
    EXPECT_EQ(error_of(install_for_real()), "No such file or directory (os error 2)");
}

TEST_F(RealLaunchTest, AppImageIsMadeExecutableAndRunsStraightAfterItsChunks)
{
    // Any descriptor still open for writing would make this fail with ETXTBSY.
    // Started from its descriptor, which the child must not keep either.
    const std::string path = download("tool.AppImage", 0, read_file(std::string(test::kDescriptorReport)));

    ASSERT_EQ(value_of(install_for_real()), path);
    reap_started_child();
    EXPECT_EQ(read_file(log), "0 1 2 > /dev/null\n");
    EXPECT_EQ(permission_bits(path), 0755u);
}

TEST_F(RealLaunchTest, ScriptNamedAppImageRunsByItsPath)
{
    const std::string path = download("tool.AppImage", 0, "#!/bin/sh\nprintf '%s' \"$0\" > \"$FAKE_LOG\"\n");

    ASSERT_EQ(value_of(install_for_real()), path);
    reap_started_child();
    EXPECT_EQ(read_file(log), path);
}

TEST_F(RealLaunchTest, ExeWithoutExecuteBitsCannotStartAgainAndAgain)
{
    download("SETUP.EXE", 0, "#!/bin/sh\nprintf ran > \"$FAKE_LOG\"\n");

    EXPECT_EQ(error_of(install_for_real()), "Permission denied (os error 13)");
    EXPECT_EQ(error_of(install_for_real()), "Permission denied (os error 13)");
    EXPECT_TRUE(app->watched.empty());
    EXPECT_FALSE(fs::exists(log));
}

} // namespace
} // namespace velmo::commands
