#include "commands/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmo::commands {

namespace {

// strerror_r comes in two shapes depending on the feature macros; accept both.
[[maybe_unused]] const char* strerror_result(int rc, const char* buffer)
{
    return rc == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_result(const char* result, const char*)
{
    return result;
}

// Owns the spawn file actions and attributes for one start.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&m_attributes);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The null device is opened in the child, onto the target descriptor
    // itself, so the shell holds no extra descriptor.
    int discard_output()
    {
        if (int rc = posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
            return rc;
        return posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    // A child starts with no blocked signals and SIGPIPE at its default,
    // whatever the libraries of the shell have done to its own threads.
    int clean_signals()
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        if (int rc = posix_spawnattr_setsigmask(&m_attributes, &none))
            return rc;
        if (int rc = posix_spawnattr_setsigdefault(&m_attributes, &pipe))
            return rc;
        return posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

class SystemLauncher final : public ProcessLauncher {
public:
    Result<pid_t, int> spawn(const SpawnRequest& request) override
    {
        if (request.argv.empty())
            broken_invariant("spawn without a program");

        SpawnSetup setup;
        if (int rc = setup.clean_signals())
            return fail(rc);
        if (request.output == ChildOutput::Null) {
            if (int rc = setup.discard_output())
                return fail(rc);
        }

        std::vector<char*> argv;
        argv.reserve(request.argv.size() + 1);
        for (const std::string& argument : request.argv)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        // glibc reports a failed exec (ENOENT, EACCES, ...) as the return
        // value, not as a child that exits with 127.
        pid_t pid = -1;
        const int rc = request.search_path
            ? posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ)
            : posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
        if (rc != 0)
            return fail(rc);
        return pid;
    }

    Result<int, int> wait(pid_t pid) override
    {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1) {
            if (errno != EINTR)
                return fail(errno);
        }
        return status;
    }
};

} // namespace

ProcessLauncher& system_launcher()
{
    static SystemLauncher launcher;
    return launcher;
}

std::string system_error_text(int errnum)
{
    char buffer[256] = {};
    const char* description = strerror_result(strerror_r(errnum, buffer, sizeof buffer), buffer);
    std::string text = description ? description : "Unknown error " + std::to_string(errnum);
    return text + " (os error " + std::to_string(errnum) + ")";
}

} // namespace velmo::commands
