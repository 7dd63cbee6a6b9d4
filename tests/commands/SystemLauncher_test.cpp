/*
 * Starts real child processes through the system launcher and checks what they received:
 * arguments, standard streams, other descriptors and environment. The fixture puts shell scripts
 * or a copy of the report binary into a temporary directory that is the whole PATH, and these
 * append what they saw to one log file. A test spawns, waits for the child, and then parses the
 * log with runs() for scripts or report_lines() for the binary. The fixture's launcher is built
 * from a snapshot of the environment taken in SetUp, after PATH and FAKE_LOG are set.
 */
#include "base/OwnedFd.h"
#include "commands/speech/Speech.h"
#include "commands/speech/SpeechEngine.h"
#include "os/ProcessLauncher.h"
#include "os/SystemError.h"

#include "FakeApplication.h"
#include "TestSettings.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::commands {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// What one run of a fake program saw: its argument vector and where its
// standard streams pointed.
struct ProgramRun {
    Argv argv;
    std::string in, out, err;
};

std::string link_target(const std::string& path)
{
    std::error_code ignored;
    return fs::read_symlink(path, ignored).string();
}

// A directory of fake programs that is the whole of PATH while a test runs.
// Each fake appends its argument vector (NUL-separated, so it is recorded
// exactly) and the targets of its descriptors 0-2 to a log.
class SystemLauncher : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-launcher-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_log = m_dir / "log";
        const char* path = std::getenv("PATH");
        m_saved_path = path ? path : "";
        setenv("PATH", m_dir.c_str(), 1);
        setenv("FAKE_LOG", m_log.c_str(), 1);
        // Taken after both setenv calls, or the children would lack FAKE_LOG and have nowhere to
        // append to.
        m_environment.emplace(Environment::of_this_process());
        m_launcher = os::system_launcher_with(*m_environment);
    }

    void TearDown() override
    {
        setenv("PATH", m_saved_path.c_str(), 1);
        unsetenv("FAKE_LOG");
        fs::remove_all(m_dir);
    }

    // Writes over a program of the same name, so a test can change its behaviour between starts.
    // The log entry is made before the commands in then run, so a program that kills itself is
    // recorded too.
    void add_program(const std::string& name, const std::string& then = "exit 0", fs::perms mode = fs::perms::owner_all)
    {
        std::ofstream script(m_dir / name);
        // PATH holds just the fakes, hence the absolute path of readlink. $$ stays the pid of the
        // script inside $(...), so the links read are the script's own streams and not the pipe
        // that the substitution writes to.
        script << "#!/bin/sh\n"
                  "printf '%s\\0' \"$0\" \"$@\" >> \"$FAKE_LOG\"\n"
                  "printf '%s\\0' \"--streams--\" \"$(/usr/bin/readlink /proc/$$/fd/0)\" "
                  "\"$(/usr/bin/readlink /proc/$$/fd/1)\" \"$(/usr/bin/readlink /proc/$$/fd/2)\" >> \"$FAKE_LOG\"\n"
               << then << "\n";
        // Closed before the program can start: the text must have left the buffer, and Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        fs::permissions(m_dir / name, mode);
    }

    std::string program(const std::string& name) const { return (m_dir / name).string(); }
    std::string log() const { return m_log.string(); }

    // Starts programs with the environment as SetUp left it, as the shell
    // starts them with the one the user gave it.
    os::ProcessLauncher& launcher() { return *m_launcher; }

    // The lines that the descriptor reports appended to the log.
    std::vector<std::string> report_lines() const
    {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Rebuilds the runs from one flat list of fields: those up to the "--streams--" marker are the
    // arguments, the three after it are descriptors 0, 1 and 2. No program may therefore be given
    // that marker as an argument.
    std::vector<ProgramRun> runs() const
    {
        std::ifstream in(m_log, std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> fields;
        for (std::size_t start = 0, end; (end = log.find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(log.substr(start, end - start));
        std::vector<ProgramRun> all;
        ProgramRun current;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // For the fields which, spd-say, --streams--, in, out, err the marker is at i = 2, and
            // 2 + 3 < 6 holds. i then moves to 5 and the loop's own step to 6, past the three
            // targets.
            if (fields[i] == "--streams--" && i + 3 < fields.size()) {
                current.in = fields[i + 1];
                current.out = fields[i + 2];
                current.err = fields[i + 3];
                all.push_back(std::move(current));
                current = {};
                i += 3;
            } else {
                current.argv.push_back(fields[i]);
            }
        }
        return all;
    }

    testing::FakeApplication app;
    const std::string our_in = link_target("/proc/self/fd/0");
    const std::string our_out = link_target("/proc/self/fd/1");
    const std::string our_err = link_target("/proc/self/fd/2");

private:
    fs::path m_dir;
    fs::path m_log;
    std::string m_saved_path;
    std::optional<Environment> m_environment;
    std::unique_ptr<os::ProcessLauncher> m_launcher;
};

TEST_F(SystemLauncher, SpeakRunsTheRealProgramsWithTheirStreams)
{
    add_program("which");
    add_program("spd-say");

    ASSERT_TRUE(speak_text(app, launcher(), {"-hello there", "fa-IR", 1.0f}));
    ASSERT_EQ(app.watched.size(), 1u);
    // speak_text does not wait for the speaker, so the test does; before that the third entry may
    // not be in the log.
    auto status = launcher().wait(app.watched[0]);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    const auto all = runs();
    ASSERT_EQ(all.size(), 3u);
    // A script finds in $0 the path it was executed by, so the first argument is the full path
    // although the program was asked for by its bare name.
    EXPECT_EQ(all[0].argv, (Argv {program("which"), "spd-say"}));
    EXPECT_EQ(all[1].argv, (Argv {program("spd-say"), "-C"}));
    EXPECT_EQ(all[2].argv, (Argv {program("spd-say"), "-r", "0", "-l", "fa", "--", "-hello there"}));
    for (const std::size_t quiet : {0, 2}) {
        EXPECT_EQ(all[quiet].in, our_in) << quiet;
        EXPECT_EQ(all[quiet].out, "/dev/null") << quiet;
        EXPECT_EQ(all[quiet].err, "/dev/null") << quiet;
    }
    EXPECT_EQ(all[1].in, our_in);
    EXPECT_EQ(all[1].out, our_out);
    EXPECT_EQ(all[1].err, our_err);
}

TEST_F(SystemLauncher, ProbeNeedsWhichToExitWithZero)
{
    EXPECT_EQ(find_speech_engine(launcher()), std::nullopt) << "which missing";
    add_program("which", "exit 1");
    EXPECT_EQ(find_speech_engine(launcher()), std::nullopt) << "which says no";
    // The shell dies by a signal and so has no exit status at all, which must not pass for zero.
    add_program("which", "kill -KILL $$");
    EXPECT_EQ(find_speech_engine(launcher()), std::nullopt) << "which killed";
    add_program("which");
    EXPECT_EQ(find_speech_engine(launcher()), "spd-say");
}

TEST_F(SystemLauncher, StartFailuresCarryTheSystemText)
{
    add_program("which");
    auto missing = speak_text(app, launcher(), {"hello", std::nullopt, 1.0f});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // Mode 0600: the file is found in PATH but has no execute bit, which stops even root.
    add_program("spd-say", "exit 0", fs::perms::owner_read | fs::perms::owner_write);
    auto not_executable = speak_text(app, launcher(), {"hello", std::nullopt, 1.0f});
    ASSERT_FALSE(not_executable);
    EXPECT_EQ(not_executable.error(), "Permission denied (os error 13)");
    EXPECT_TRUE(app.watched.empty());
}

TEST_F(SystemLauncher, SpawnByPathAndWait)
{
    add_program("tool", "exit 3");
    auto by_path = launcher().spawn({{program("tool"), "x"}, false, os::ChildOutput::Null});
    ASSERT_TRUE(by_path);
    auto status = launcher().wait(*by_path);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3);

    // Without a search a bare name is not looked up in PATH.
    auto bare = launcher().spawn({{"tool"}, false, os::ChildOutput::Null});
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error(), ENOENT);

    // The child was reaped by the first wait, so its pid no longer names a child of this process.
    auto not_ours = launcher().wait(*by_path);
    ASSERT_FALSE(not_ours);
    EXPECT_EQ(not_ours.error(), ECHILD);
}

// The shell holds descriptors of its own and of its libraries, not all of
// them close-on-exec; a child gets none of them, however it is started.
TEST_F(SystemLauncher, ChildrenStartWithTheStandardDescriptorsOnly)
{
    fs::copy_file(test::kDescriptorReport, program("report"));
    // Opened without O_CLOEXEC: an ordinary exec would pass it on, and the report would then list
    // more than 0, 1 and 2.
    const OwnedFd inheritable(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(inheritable);
    ASSERT_EQ(::fcntl(inheritable.get(), F_GETFD), 0) << "meant to be inherited by default";
    const OwnedFd binary(::open(std::string(test::kDescriptorReport).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(binary);

    const struct {
        const char* route;
        os::SpawnRequest request;
    } starts[] = {
        {"by path", {{program("report")}, false, os::ChildOutput::Inherit}},
        {"through PATH", {{"report"}, true, os::ChildOutput::Null}},
        {"from a descriptor", {{"report"}, false, os::ChildOutput::Null, binary.get()}},
        {"from a descriptor, output kept", {{"report"}, false, os::ChildOutput::Inherit, binary.get()}},
    };
    std::vector<std::string> expected;
    for (const auto& start : starts) {
        auto child = launcher().spawn(start.request);
        ASSERT_TRUE(child) << start.route << ": " << os::system_error_text(child.error());
        auto status = launcher().wait(*child);
        ASSERT_TRUE(status) << start.route;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << start.route;
        expected.push_back("0 1 2 > " + (start.request.output == os::ChildOutput::Null ? "/dev/null" : our_out));
    }
    EXPECT_EQ(report_lines(), expected);
    EXPECT_EQ(::fcntl(binary.get(), F_GETFD), FD_CLOEXEC) << "the shell's own descriptor is left as it was";
}

// The shell changes its own environment for the engine's processes; a
// program it starts gets the environment its launcher was given instead,
// however it is started: nothing the shell added, nothing it took away.
TEST_F(SystemLauncher, ChildrenGetTheLaunchersEnvironmentNotTheShells)
{
    fs::copy_file(test::kDescriptorReport, program("report"));
    const OwnedFd binary(::open(std::string(test::kDescriptorReport).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(binary);
    // Each entry ends with a NUL, the form in which the report writes the environment.
    const std::string users = "FAKE_LOG=" + log() + '\0' + "GST_PLUGIN_PATH_1_0=/the user's/plugins" + '\0';
    // FAKE_LOG has to be in the given environment for the report to find the log. PATH is not in
    // it, so the start through PATH succeeds only if the search uses this process's own PATH.
    const Environment given({"FAKE_LOG=" + log(), "GST_PLUGIN_PATH_1_0=/the user's/plugins"});
    const testing::ScopedEnv plugins("GST_PLUGIN_PATH_1_0", "/the shell's/plugins:/the user's/plugins");
    const testing::ScopedEnv cache("XDG_CACHE_HOME", "/the shell's/cache");
    const auto with_given = os::system_launcher_with(given);

    const struct {
        const char* route;
        os::SpawnRequest request;
    } starts[] = {
        {"by path", {{program("report"), "environment"}, false, os::ChildOutput::Null}},
        {"through PATH", {{"report", "environment"}, true, os::ChildOutput::Null}},
        {"from a descriptor", {{"report", "environment"}, false, os::ChildOutput::Null, binary.get()}},
    };
    for (const auto& start : starts) {
        auto child = with_given->spawn(start.request);
        ASSERT_TRUE(child) << start.route << ": " << os::system_error_text(child.error());
        auto status = with_given->wait(*child);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << start.route;
    }
    EXPECT_EQ(report_lines(), std::vector<std::string>(std::size(starts), users));
}

// From a descriptor only a binary starts: a script could not read itself once
// its descriptor is closed on exec. A failed start leaves no child behind.
TEST_F(SystemLauncher, FromADescriptorFailuresCarryTheErrno)
{
    add_program("script");
    fs::copy_file(test::kDescriptorReport, program("unexecutable"));
    fs::permissions(program("unexecutable"), fs::perms::owner_read | fs::perms::owner_write);

    // Both files can be read, so opening them succeeds and the error comes from the start itself:
    // ENOENT for an executable script, EACCES for a binary without an execute bit.
    for (const auto& [name, error] : {std::pair {"script", ENOENT}, std::pair {"unexecutable", EACCES}}) {
        const OwnedFd file(::open(program(name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(file) << name;
        auto child = launcher().spawn({{name}, false, os::ChildOutput::Null, file.get()});
        ASSERT_FALSE(child) << name;
        EXPECT_EQ(child.error(), error) << name;
    }
    // With WNOHANG a child still running would give 0 and a dead, unreaped one its pid; -1 with
    // ECHILD means there is no child at all. This holds only if earlier tests in the same process
    // reaped theirs.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(runs().empty());
}

} // namespace
} // namespace velmo::commands
