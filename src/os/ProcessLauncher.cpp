#include "os/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmo::os {

namespace {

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

    // GTK, WebKit and GLib open descriptors of their own, not all of them
    // close-on-exec; the child gets none of them.
    int close_others() { return posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1); }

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

// The child's half of spawn_from_descriptor. It runs in the parent's memory
// until the exec, so it makes system calls only, and reports a failure
// through `error`.
[[noreturn]] void run_from_descriptor(int program, bool discard_output, char* const argv[], char* const envp[],
                                      volatile int* error)
{
    // The shell's handlers would run on the shell's memory: back to the
    // defaults before anything is unblocked. The exec would reset them
    // anyway; SIGPIPE also when the shell ignores it, as posix_spawn does.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0)
            continue;
        if (signal == SIGPIPE || (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    if (discard_output) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) {
            *error = errno;
            ::_exit(127);
        }
        // No owner here: the child shares the parent's memory until the exec.
        if (null > STDERR_FILENO)
            ::close(null);
    }
    // Everything above 2 goes, except the program itself, which the exec
    // closes once it has read it.
    const unsigned first = STDERR_FILENO + 1;
    const auto fd = static_cast<unsigned>(program);
    if ((fd > first && ::close_range(first, fd - 1, 0) != 0) || ::close_range(fd + 1, ~0U, 0) != 0
        || ::fcntl(program, F_SETFD, FD_CLOEXEC) != 0) {
        *error = errno;
        ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execveat(program, "", argv, envp, AT_EMPTY_PATH);
    *error = errno;
    ::_exit(127);
}

// posix_spawn starts a path only, so this start is made by hand: vfork, and
// in the child the steps posix_spawn would take, then execveat on the
// descriptor. vfork because the shell may be large and threaded: nothing is
// copied, and the parent waits until the child has exec'd or failed.
Result<pid_t, int> spawn_from_descriptor(const SpawnRequest& request, char* const argv[], char* const envp[])
{
    if (request.program_fd <= STDERR_FILENO)
        broken_invariant("program descriptor among the standard streams");
    // Until the exec the child runs on our memory; no signal may reach a
    // handler of ours there. The child unblocks them after resetting them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    if (int rc = ::pthread_sigmask(SIG_SETMASK, &all, &previous))
        return fail(rc);
    // Written by the child in our memory; volatile, so that it is read after
    // vfork returns rather than assumed still 0.
    volatile int child_error = 0;
    const pid_t pid = ::vfork();
    if (pid == 0)
        run_from_descriptor(request.program_fd, request.output == ChildOutput::Null, argv, envp, &child_error);
    const int vfork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        return fail(vfork_error);
    if (child_error != 0) {
        while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
        return fail(child_error);
    }
    return pid;
}

class SystemLauncher final : public ProcessLauncher {
public:
    explicit SystemLauncher(const Environment& environment) : m_environment(environment) {}

    Result<pid_t, int> spawn(const SpawnRequest& request) override
    {
        if (request.argv.empty())
            broken_invariant("spawn without a program");

        std::vector<char*> argv;
        argv.reserve(request.argv.size() + 1);
        for (const std::string& argument : request.argv)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        char* const* envp = m_environment.for_exec();

        if (request.program_fd >= 0)
            return spawn_from_descriptor(request, argv.data(), envp);

        SpawnSetup setup;
        if (int rc = setup.clean_signals())
            return fail(rc);
        if (request.output == ChildOutput::Null) {
            if (int rc = setup.discard_output())
                return fail(rc);
        }
        if (int rc = setup.close_others())
            return fail(rc);

        // glibc reports a failed exec (ENOENT, EACCES, ...) as the return
        // value, not as a child that exits with 127. posix_spawnp looks the
        // program up in this process's PATH, which the shell never changes.
        pid_t pid = -1;
        const int rc = request.search_path
            ? posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), envp)
            : posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), envp);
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

private:
    const Environment& m_environment;
};

} // namespace

std::unique_ptr<ProcessLauncher> system_launcher_with(const Environment& environment)
{
    return std::make_unique<SystemLauncher>(environment);
}

ProcessLauncher& system_launcher()
{
    static SystemLauncher launcher(users_environment());
    return launcher;
}

} // namespace velmo::os
