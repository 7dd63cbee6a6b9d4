#include "shell/engine/PageSandbox.h"

#include "os/SystemError.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmo::shell {

namespace {

// Where the engine starts the sandbox and its bus proxy from: it looks
// nowhere else, not on PATH.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kBusProxy = "/usr/bin/xdg-dbus-proxy";

struct EngineProgram {
    const char* path;
    const char* package;
};
constexpr EngineProgram kEnginePrograms[] = {{kBubblewrap, "bubblewrap"}, {kBusProxy, "xdg-dbus-proxy"}};

Unexpected<std::string> cannot_confine(const std::string& why_and_how)
{
    return fail("the page process cannot be confined: " + why_and_how + ", or set " + std::string(kSandboxOffSwitch)
                + "=1 to run pages unconfined at your own risk");
}

bool switched_off_by_user()
{
    const char* value = g_getenv(std::string(kSandboxOffSwitch).c_str());
    return value && std::string_view(value) != "0";
}

// bubblewrap makes its namespaces inside a user namespace of its own, unless
// it runs as root or is installed setuid root.
bool sandbox_needs_user_namespace()
{
    struct stat status {};
    const bool setuid_root = ::stat(kBubblewrap, &status) == 0 && (status.st_mode & S_ISUID) && status.st_uid == 0;
    return ::getuid() != 0 && !setuid_root;
}

// 0 when this user may make a user namespace, otherwise why not (an errno
// value). Asked by making a child in one that ends at once, so that this
// process stays in its own; sharing this process's memory until it ends,
// as posix_spawn's children do, since copying it (fork) costs milliseconds.
int user_namespace_error()
{
    alignas(16) static char stack[16 * 1024];
    const pid_t child = ::clone([](void*) { return 0; }, stack + sizeof stack,
                                CLONE_VM | CLONE_VFORK | CLONE_NEWUSER | SIGCHLD, nullptr);
    if (child < 0)
        return errno;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

// The kernel's two ways of refusing them: a limit of 0, and a switch of
// their own on Debian's kernels.
std::string how_to_allow_user_namespaces(int error)
{
    if (error == ENOSPC)
        return "raise user.max_user_namespaces above 0 (as root: sysctl -w user.max_user_namespaces=15000)";
    return "allow them (as root: sysctl -w kernel.unprivileged_userns_clone=1)";
}

std::optional<std::string> real_path(const char* path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

// Whether the sandbox shows `path` anyway: the directory of the engine's own
// library is in it, read-only, or no page process could start. An extension
// installed beside it (under /usr) needs no path of its own.
bool shown_by_the_engine(const std::string& path)
{
    Dl_info library {};
    if (::dladdr(reinterpret_cast<void*>(&webkit_web_context_new), &library) == 0 || !library.dli_fname)
        return false;
    const auto engine = real_path(library.dli_fname);
    const auto real = real_path(path.c_str());
    if (!engine || !real)
        return false;
    g_autofree char* directory = g_path_get_dirname(engine->c_str());
    return real->starts_with(std::string(directory) + "/");
}

// The engine lets the page processes reach the Wayland socket at
// $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, also when WAYLAND_DISPLAY is itself a
// path (a compositor's socket elsewhere, as a nested session's or a test's):
// that names nothing, and the page process cannot open its display. Such a
// socket is let in under its own path, which the page process connects to.
std::optional<std::string> wayland_socket_by_path()
{
#ifdef GDK_WINDOWING_WAYLAND
    if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
        return std::nullopt;
    const char* name = g_getenv("WAYLAND_DISPLAY");
    if (name && g_path_is_absolute(name))
        return std::string(name);
#endif
    return std::nullopt;
}

// The engine takes no path into the sandbox while the home directory does
// not exist: it compares each path with the home's real path, and a home
// without one ends the program (in strcmp, on a null pointer). The engine
// would make its data directory below the home moments later anyway; made
// now, the home is there whenever it can be made at all (a new account's,
// say), with the mode a home has.
Result<Done> require_home()
{
    const char* home = g_get_home_dir();
    if (real_path(home))
        return Done {};
    if (g_mkdir_with_parents(home, 0700) != 0 || !real_path(home))
        return cannot_confine(
            "its sandbox needs the home directory " + std::string(home) + ", which does not exist and cannot be made ("
            + os::system_error_text(errno) + "); make it");
    return Done {};
}

} // namespace

Result<Done> require_page_sandbox()
{
    if (switched_off_by_user())
        return Done {};
    for (const auto& program : kEnginePrograms) {
        if (::access(program.path, X_OK) != 0)
            return cannot_confine(std::string(program.path) + " cannot be run (" + os::system_error_text(errno)
                                  + "); install the " + program.package + " package");
    }
    if (sandbox_needs_user_namespace()) {
        if (const int error = user_namespace_error())
            return cannot_confine("this user may not make the user namespaces that its sandbox needs ("
                                  + os::system_error_text(error) + "); " + how_to_allow_user_namespaces(error));
    }
    return Done {};
}

Result<Done> confine_page_processes(WebKitWebContext* web_context, const std::string& extension_directory,
                                    const std::optional<std::string>& page_processes_cache)
{
    webkit_web_context_set_sandbox_enabled(web_context, TRUE);
    // The engine makes no sandbox then, and has nothing to let in.
    if (switched_off_by_user())
        return Done {};
    struct Path {
        std::string path;
        bool read_only;
    };
    std::vector<Path> paths;
    if (!shown_by_the_engine(extension_directory))
        paths.push_back({extension_directory, true});
    if (auto socket = wayland_socket_by_path())
        paths.push_back({std::move(*socket), true});
    if (page_processes_cache && g_file_test(page_processes_cache->c_str(), G_FILE_TEST_IS_DIR))
        paths.push_back({*page_processes_cache, false});
    if (paths.empty())
        return Done {};
    if (auto home = require_home(); !home)
        return fail(home.error());
    for (const auto& [path, read_only] : paths)
        webkit_web_context_add_path_to_sandbox(web_context, path.c_str(), read_only);
    return Done {};
}

} // namespace velmo::shell
