#include "commands/update/InstallerDownload.h"

#include "commands/update/StagingDirectory.h"
#include "commands/update/UpdateProgress.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::commands {
namespace {

using namespace velmo::testing;
namespace fs = std::filesystem;

class DownloadTest : public ::testing::Test {
protected:
    std::string begin(std::string_view filename, std::uint64_t total = 0)
    {
        Result<std::string> path = begin_download(slot, filename, total);
        if (!path.ok()) {
            ADD_FAILURE() << path.error();
            return {};
        }
        return *path;
    }

    Result<std::uint64_t> chunk(std::string_view data) { return store_chunk(*app, slot, data); }

    // The events' payloads, byte for byte as the page receives them.
    std::vector<std::string> progress_events() const
    {
        std::vector<std::string> events;
        for (const auto& e : app->emitted) {
            EXPECT_EQ(e.event, kUpdateProgressEvent);
            events.push_back(e.payload);
        }
        return events;
    }

    static std::string progress(std::uint64_t received, std::uint64_t total, int percent)
    {
        return "{\"received\":" + std::to_string(received) + ",\"total\":" + std::to_string(total)
            + ",\"percent\":" + std::to_string(percent) + "}";
    }

    DownloadEnvironment env;
    std::shared_ptr<FakeApplication> app = std::make_shared<FakeApplication>();
    UpdateSlot slot;
};

TEST_F(DownloadTest, BeginCreatesAnEmptyPrivateFileUnderTmpdir)
{
    const std::string path = begin("../../Velmo Setup (2).EXE", 3);

    EXPECT_EQ(path, env.installer("VelmoSetup2.EXE"));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(permission_bits(env.directory()), 0700u);
    EXPECT_EQ(permission_bits(path), 0644u); // 0666 less the umask
    EXPECT_TRUE(app->emitted.empty());
}

TEST_F(DownloadTest, BeginCreatesMissingParentsOfTmpdir)
{
    ScopedEnv deeper("TMPDIR", env.root() / "a/b");
    const std::string path = begin("x.deb");
    EXPECT_EQ(path, env.root() / "a/b/velmo-update/x.deb");
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(DownloadTest, PathIsReturnedAsTextButTheFileHasTheRealBytes)
{
    const std::string odd_tmpdir = env.root() / "t\xFF";
    ScopedEnv odd("TMPDIR", odd_tmpdir);

    EXPECT_EQ(begin("x.deb"), env.root() / "t\xEF\xBF\xBD/velmo-update/x.deb");
    ASSERT_TRUE(chunk("QUJD").ok());
    EXPECT_EQ(read_file(odd_tmpdir + "/velmo-update/x.deb"), "ABC");
}

TEST(StagingDirectoryPathTest, FallsBackToTmpWhenTmpdirIsUnsetOrEmpty)
{
    {
        ScopedEnv unset("TMPDIR", std::nullopt);
        EXPECT_EQ(staging_directory_path(), "/tmp/velmo-update");
    }
    {
        ScopedEnv empty("TMPDIR", "");
        EXPECT_EQ(staging_directory_path(), "/tmp/velmo-update");
    }
    {
        ScopedEnv slash("TMPDIR", "/var/tmp/");
        EXPECT_EQ(staging_directory_path(), "/var/tmp/velmo-update");
    }
}

TEST_F(DownloadTest, FailedBeginKeepsTheEarlierDownload)
{
    const std::string first = begin("first.deb", 3);

    // The name is judged before anything touches the disk.
    EXPECT_EQ(error_of(begin_download(slot, "a/b/", 0)), "bad installer name");
    EXPECT_EQ(error_of(begin_download(slot, "notes.txt", 0)), "unsupported installer kind");
    EXPECT_FALSE(fs::exists(env.installer("notes.txt")));
    {
        write_file(env.root() / "plain", "");
        ScopedEnv file_as_tmpdir("TMPDIR", env.root() / "plain");
        EXPECT_EQ(error_of(begin_download(slot, "second.deb", 0)), "Not a directory (os error 20)");
    }

    ASSERT_EQ(value_of(chunk("QUJD")), 3u);
    EXPECT_EQ(read_file(first), "ABC");
    EXPECT_EQ(progress_events(), std::vector {progress(3, 3, 100)});
}

TEST_F(DownloadTest, BadNameBeforeAnyDownloadCreatesNoDirectory)
{
    EXPECT_EQ(error_of(begin_download(slot, "setup.zip", 0)), "unsupported installer kind");
    EXPECT_FALSE(fs::exists(env.directory()));
}

TEST_F(DownloadTest, ChunksAppendAndEachEmitsItsProgress)
{
    const std::string path = begin("app.AppImage", 4);

    EXPECT_EQ(value_of(chunk("QQ")), 1u);
    EXPECT_EQ(value_of(chunk("Q")), 1u); // decodes to nothing, still counts as a chunk
    EXPECT_EQ(value_of(chunk(" \n")), 1u);
    EXPECT_EQ(value_of(chunk("QkNE\n=junk")), 4u);
    EXPECT_EQ(value_of(chunk("RQ==")), 5u); // beyond the announced size

    EXPECT_EQ(read_file(path), "ABCDE");
    EXPECT_EQ(progress_events(),
              (std::vector {progress(1, 4, 25), progress(1, 4, 25), progress(1, 4, 25), progress(4, 4, 100),
                            progress(5, 4, 100)}));
}

TEST_F(DownloadTest, WithoutAnnouncedSizePercentIsMinusOne)
{
    begin("x.deb");
    ASSERT_TRUE(chunk("QUJD").ok());
    EXPECT_EQ(progress_events(), std::vector {progress(3, 0, -1)});
}

TEST_F(DownloadTest, FailedChunksEmitNothingAndChangeNothing)
{
    // Decoding comes first, so bad data is reported even with no download.
    EXPECT_EQ(error_of(chunk("QU!D")), "bad base64");
    EXPECT_EQ(error_of(chunk("QUJD")), "no download in progress");
    EXPECT_EQ(error_of(chunk("")), "no download in progress");
    EXPECT_FALSE(fs::exists(env.directory()));

    const std::string path = begin("x.deb", 6);
    ASSERT_TRUE(chunk("QUJD").ok());
    EXPECT_EQ(error_of(chunk("QU!D")), "bad base64");
    EXPECT_EQ(error_of(chunk("QUJD-")), "bad base64");
    EXPECT_EQ(value_of(chunk("REVG")), 6u);

    EXPECT_EQ(read_file(path), "ABCDEF");
    EXPECT_EQ(progress_events(), (std::vector {progress(3, 6, 50), progress(6, 6, 100)}));
}

TEST_F(DownloadTest, EmitFailureDoesNotFailTheChunk)
{
    app->emit_succeeds = false;
    begin("x.deb");
    EXPECT_EQ(value_of(chunk("QUJD")), 3u);
}

TEST_F(DownloadTest, FileDeletedBetweenChunksIsNotRecreated)
{
    const std::string path = begin("x.deb");
    ASSERT_TRUE(chunk("QUJD").ok());
    fs::remove(path);

    EXPECT_EQ(error_of(chunk("QUJD")), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(app->emitted.size(), 1u);
}

TEST_F(DownloadTest, SecondBeginStartsOverAndLeavesTheFirstFile)
{
    const std::string first = begin("first.deb");
    ASSERT_TRUE(chunk("QUJD").ok());
    const std::string second = begin("second.exe", 1);
    EXPECT_EQ(value_of(chunk("QQ")), 1u);

    EXPECT_EQ(read_file(first), "ABC");
    EXPECT_EQ(read_file(second), "A");

    // The same name again: the file is emptied and the count restarts.
    EXPECT_EQ(begin("first.deb"), first);
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(value_of(chunk("Qg")), 1u);
    EXPECT_EQ(read_file(first), "B");
}

// Something got to the staging directory's name first. Another user's
// (anyone may make /tmp/velmo-update) is stepped around: the download goes
// to the user's own runtime directory, and begin answers with that path.
// Our own directory is used; our own anything else is in the way of making
// it. Only what shows the fault is set up; each case also checks that
// nothing lands where the name leads.
struct PlantedDirectoryCase {
    const char* name;
    bool needs_root;
    std::function<void(const DownloadEnvironment&)> plant;
    const char* error; // nullptr: staged in $XDG_RUNTIME_DIR/velmo-update
};

void PrintTo(const PlantedDirectoryCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlantedDirectoryTest : public DownloadTest, public ::testing::WithParamInterface<PlantedDirectoryCase> {
protected:
    std::string runtime = env.root() / "runtime";
};

void give_to_someone_else(const std::string& path)
{
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
}

TEST_P(PlantedDirectoryTest, IsSteppedAroundOrRefused)
{
    const PlantedDirectoryCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory away";
    fs::create_directory(env.root() / "elsewhere");
    fs::permissions(env.root() / "elsewhere", fs::perms::owner_all);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime);
    c.plant(env);

    Result<std::string> begun = begin_download(slot, "x.deb", 0);
    if (c.error) {
        EXPECT_EQ(error_of(begun), c.error);
        EXPECT_EQ(error_of(chunk("QUJD")), "no download in progress");
        EXPECT_FALSE(fs::exists(runtime + "/velmo-update"));
    } else {
        EXPECT_EQ(value_of(begun), runtime + "/velmo-update/x.deb");
        ASSERT_EQ(value_of(chunk("QUJD")), 3u);
        EXPECT_EQ(read_file(runtime + "/velmo-update/x.deb"), "ABC");
        EXPECT_EQ(permission_bits(runtime + "/velmo-update"), 0700u);
    }
    EXPECT_TRUE(fs::is_empty(env.root() / "elsewhere"));
    if (fs::is_directory(fs::symlink_status(env.directory()))) {
        EXPECT_FALSE(fs::exists(env.installer("x.deb")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directories, PlantedDirectoryTest,
    ::testing::Values(
        PlantedDirectoryCase {"SomeoneElsesDirectory", true,
                              [](const DownloadEnvironment& env) {
                                  fs::create_directory(env.directory());
                                  fs::permissions(env.directory(), fs::perms::all);
                                  give_to_someone_else(env.directory());
                              },
                              nullptr},
        PlantedDirectoryCase {"SomeoneElsesFile", true,
                              [](const DownloadEnvironment& env) {
                                  write_file(env.directory(), "x");
                                  give_to_someone_else(env.directory());
                              },
                              nullptr},
        PlantedDirectoryCase {"SomeoneElsesLink", true,
                              [](const DownloadEnvironment& env) {
                                  fs::create_directory_symlink(env.root() / "elsewhere", env.directory());
                                  give_to_someone_else(env.directory());
                              },
                              nullptr},
        PlantedDirectoryCase {"OurFile", false,
                              [](const DownloadEnvironment& env) { write_file(env.directory(), "x"); },
                              "File exists (os error 17)"},
        // Followed, a link could lead anywhere: it is not made into a
        // directory, and what it leads to is left alone.
        PlantedDirectoryCase {"OurLinkToADirectory", false,
                              [](const DownloadEnvironment& env) {
                                  fs::create_directory_symlink(env.root() / "elsewhere", env.directory());
                              },
                              "File exists (os error 17)"},
        PlantedDirectoryCase {"OurDanglingLink", false,
                              [](const DownloadEnvironment& env) {
                                  fs::create_symlink(env.root() / "nowhere", env.directory());
                              },
                              "File exists (os error 17)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Without a runtime directory of its own (unset, or not absolute, which
// counts as unset) a download fails as another user's name makes it fail.
TEST_F(DownloadTest, SomeoneElsesNameWithoutARuntimeDirectoryIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory away";
    fs::create_directory(env.directory());
    fs::permissions(env.directory(), fs::perms::owner_all);
    give_to_someone_else(env.directory());
    for (const std::optional<std::string>& runtime :
         {std::optional<std::string>(), std::optional<std::string>("run")}) {
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(error_of(begin_download(slot, "x.deb", 0)), "Permission denied (os error 13)");
    }
    EXPECT_FALSE(slot.lock().value().record().path.has_value());
}

// Our own directory left open to others (an earlier version made it with
// the umask's 0755, or someone opened it up) is closed again, not refused.
TEST_F(DownloadTest, OurOwnDirectoryOpenToOthersIsClosedAgain)
{
    for (auto mode : {fs::perms::all, fs::perms::owner_all | fs::perms::group_exec,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                          | fs::perms::others_exec}) {
        fs::create_directories(env.directory());
        fs::permissions(env.directory(), mode);
        const std::string path = begin("x.deb");
        EXPECT_EQ(fs::status(env.directory()).permissions(), fs::perms::owner_all);
        ASSERT_TRUE(chunk("QUJD").ok());
        EXPECT_EQ(read_file(path), "ABC");
    }
}

// A link planted under the installer's name in our own directory is replaced,
// and the file it points to keeps its bytes.
class PlantedLinkTest : public DownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlantedLinkTest, IsReplacedNotWrittenThrough)
{
    const bool hard = GetParam();
    const std::string victim = env.root() / "victim";
    write_file(victim, "precious");
    fs::create_directory(env.directory());
    fs::permissions(env.directory(), fs::perms::owner_all);
    if (hard)
        fs::create_hard_link(victim, env.installer("x.deb"));
    else
        fs::create_symlink(victim, env.installer("x.deb"));

    const std::string path = begin("x.deb");
    ASSERT_TRUE(chunk("QUJD").ok());

    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(read_file(path), "ABC");
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkTest, ::testing::Bool(), [](const auto& test) {
    return test.param ? "HardLink" : "SymbolicLink";
});

// write(2) and ftruncate(2) as a test scripts them: each call takes the
// next step of its script, and once a script is used up the real call goes
// ahead.
class ScriptedWriter : public os::FileWriter {
public:
    struct Step {
        int error = 0;                      // fail with this errno ...
        std::optional<std::size_t> at_most; // ... or write no more than this
    };

    Result<std::size_t, int> write(int fd, const char* data, std::size_t size) override
    {
        ++calls;
        if (script.empty())
            return os::system_file_writer().write(fd, data, size);
        Step step = script.front();
        script.pop_front();
        if (step.error)
            return fail(step.error);
        return os::system_file_writer().write(fd, data, std::min(size, step.at_most.value_or(size)));
    }

    Result<Done, int> truncate(int fd, std::uint64_t size) override
    {
        ++cuts;
        if (!cut_errors.empty()) {
            const int error = cut_errors.front();
            cut_errors.pop_front();
            if (error)
                return fail(error);
        }
        return os::system_file_writer().truncate(fd, size);
    }

    std::deque<Step> script;
    std::deque<int> cut_errors; // errno of each cut in turn; 0 makes it
    int calls = 0;
    int cuts = 0;
};

TEST_F(DownloadTest, InterruptedAndShortWritesAreContinued)
{
    const std::string path = begin("x.deb");
    ScriptedWriter writer;
    writer.script = {{EINTR, {}}, {0, 1}, {EINTR, {}}, {0, 2}};

    EXPECT_EQ(value_of(store_chunk(*app, slot, "QUJDREVG", writer)), 6u);
    EXPECT_EQ(read_file(path), "ABCDEF");
    EXPECT_EQ(writer.calls, 5);
    EXPECT_EQ(writer.cuts, 0);
}

// Someone else's file linked in under the installer's name after begin: the
// chunks reach it as they would any file there, but nothing of its own is cut
// away, neither before a chunk nor after one that failed.
TEST_F(DownloadTest, AnotherFileUnderTheNameIsNeverCut)
{
    const std::string path = begin("x.deb");
    ASSERT_TRUE(chunk("QUJD").ok());
    const std::string victim = env.root() / "victim";
    write_file(victim, "someone else's bytes");
    fs::create_hard_link(victim, path + ".link");
    fs::rename(path + ".link", path);

    ScriptedWriter failing;
    failing.script = {{0, 1}, {ENOSPC, {}}};
    EXPECT_EQ(error_of(store_chunk(*app, slot, "REVG", failing)), "No space left on device (os error 28)");
    EXPECT_EQ(failing.cuts, 0);
    EXPECT_EQ(read_file(victim), "someone else's bytesD");

    ScriptedWriter writer;
    EXPECT_TRUE(store_chunk(*app, slot, "REVG", writer).ok());
    EXPECT_EQ(writer.cuts, 0);
    EXPECT_EQ(read_file(victim), "someone else's bytesDDEF");
}

// A chunk whose write fails part-way (a full disk) stores nothing: what it
// wrote is cut off again, and the count and the file agree, so that the page
// can send the chunk once more. When that cut fails too, the next chunk
// makes it before it writes; when the next chunk cannot make it either, it
// fails with the cut's error and writes nothing.
struct FailedChunkCase {
    const char* name;
    std::deque<int> cuts_after_the_failed_write;
    const char* file_after_the_failure;
    std::deque<int> cuts_of_the_next_chunk;
    const char* next_chunk_error; // nullptr: it succeeds
};

void PrintTo(const FailedChunkCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedChunkTest : public DownloadTest, public ::testing::WithParamInterface<FailedChunkCase> {};

TEST_P(FailedChunkTest, LeavesOnlyWhatWasCounted)
{
    const FailedChunkCase& c = GetParam();
    const std::string path = begin("x.deb", 4);
    ASSERT_TRUE(chunk("QUJD").ok());
    ScriptedWriter writer;
    writer.script = {{0, 1}, {ENOSPC, {}}};
    writer.cut_errors = c.cuts_after_the_failed_write;

    EXPECT_EQ(error_of(store_chunk(*app, slot, "REVG", writer)), "No space left on device (os error 28)");
    EXPECT_EQ(read_file(path), c.file_after_the_failure);
    EXPECT_EQ(app->emitted.size(), 1u);

    ScriptedWriter next;
    next.cut_errors = c.cuts_of_the_next_chunk;
    if (c.next_chunk_error) {
        EXPECT_EQ(error_of(store_chunk(*app, slot, "Rw", next)), c.next_chunk_error);
        EXPECT_EQ(next.calls, 0) << "wrote after bytes it could not cut";
        EXPECT_EQ(read_file(path), c.file_after_the_failure);
        EXPECT_EQ(app->emitted.size(), 1u);
    }
    EXPECT_EQ(value_of(chunk("Rw")), 4u);
    EXPECT_EQ(read_file(path), "ABCG");
    EXPECT_EQ(progress_events().back(), progress(4, 4, 100));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FailedChunkTest,
    ::testing::Values(
        FailedChunkCase {"CutAtOnce", {}, "ABC", {}, nullptr},
        FailedChunkCase {"CutInterruptedThenMade", {EINTR, EINTR}, "ABC", {}, nullptr},
        FailedChunkCase {"CutFailedThenMadeByTheNextChunk", {EIO}, "ABCD", {}, nullptr},
        FailedChunkCase {"CutFailedTwice", {EIO}, "ABCD", {EPERM}, "Operation not permitted (os error 1)"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace velmo::commands
