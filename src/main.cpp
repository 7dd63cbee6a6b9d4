// velmo-desktop: the Velmo panel in its own window, with speech and
// self-update for the page.

#include "LargePayloads.h"
#include "MainWindow.h"
#include "PanelAddress.h"
#include "StartupHook.h"
#include "commands/dispatch_command.h"
#include "config/EmbeddedContext.h"
#include "shell/Shell.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    // Arguments are deliberately not read: the program takes no input of its own.
    velmo::app::keep_large_buffers_in_the_heap();
    velmo::shell::Shell shell(velmo::config::build_embedded_context(velmo::commands::program_commands()));
    shell.set_command_handler([](velmo::shell::Invocation& invocation) {
        return velmo::commands::dispatch_command(invocation);
    });
    shell.set_startup_hook(velmo::app::make_startup_hook(velmo::app::kPanelAddress, velmo::app::kMainWindowTitle));
    auto error = shell.run();
    std::fprintf(stderr, "error while running velmo desktop shell: %s\n", error.c_str());
    std::abort();
}
