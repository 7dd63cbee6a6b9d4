#pragma once

#include "base/Result.h"
#include "config/EmbeddedContext.h"
#include "shell/WindowBuilder.h"
#include "shell/api/Application.h"
#include "shell/api/Invocation.h"

#include <functional>
#include <memory>
#include <string>

namespace velmo::shell {

class ShellApplication;

// What the start-up hook may do with the running application.
class RunningApp {
public:
    virtual ~RunningApp() = default;
    virtual StateRegistry& state() = 0;
    // Builds the window and its web view and shows it; the error describes
    // what could not be created.
    virtual Result<Done> create_window(WindowBuilder) = 0;
};

// Runs once, on the main thread, when the event loop is ready.
using StartupHook = std::function<Result<Done>(RunningApp&)>;

// The web-view shell: GTK application, windows and web views, the shell's own
// local pages, the invoke transport with its access check, events, managed
// state and the exit procedure.
class Shell {
public:
    explicit Shell(config::EmbeddedContext context);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void set_command_handler(CommandHandler handler);
    void set_startup_hook(StartupHook hook);

    // Builds the shell and runs its event loop on the calling (main) thread.
    // On success it does not return: the process ends inside it with the
    // exit status. It returns the description of the failure when the shell
    // cannot be built.
    std::string run();

private:
    std::shared_ptr<ShellApplication> m_app;
};

} // namespace velmo::shell
