// velmo-desktop: the Velmo panel in its own window, with speech and
// self-update for the page.

#include "app/BuildSettings.h"
#include "app/LargePayloads.h"
#include "app/MainWindow.h"
#include "app/StartupHook.h"
#include "app/UpdateKey.h"
#include "base/Environment.h"
#include "commands/CommandTable.h"
#include "config/EmbeddedContext.h"
#include "shell/ShellApplication.h"
#include "shell/window/Words.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

int main()
{
    // First, before the shell adjusts its own environment for the engine's
    // processes and before any thread could.
    velmo::keep_users_environment();
    // Arguments are deliberately not read: the program takes no input of its own.
    velmo::shell::use_the_users_language();
    velmo::app::keep_large_buffers_in_the_heap();
    auto update_key = velmo::app::update_key_setting(velmo::app::kUpdatePublicKey);
    auto app = std::make_shared<velmo::shell::ShellApplication>(
        velmo::config::build_embedded_context(velmo::commands::program_commands()));
    app->set_command_handler(velmo::commands::dispatch_command);
    app->set_startup_hook(velmo::app::make_startup_hook(std::string(velmo::app::kPanelAddress),
                                                        velmo::app::kMainWindowTitle, std::move(update_key)));
    auto error = app->run();
    std::fprintf(stderr, "error while running velmo desktop shell: %s\n", error.c_str());
    std::abort();
}
