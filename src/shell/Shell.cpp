/*
 * Forwards to a ShellApplication made with make_shared, which its shared_from_this() needs; the
 * handler and hook must be set before run() blocks.
 */
#include "shell/Shell.h"

#include "shell/ShellApplication.h"

namespace velmo::shell {

Shell::Shell(config::EmbeddedContext context) : m_app(std::make_shared<ShellApplication>(std::move(context))) {}

Shell::~Shell() = default;

void Shell::set_command_handler(CommandHandler handler) { m_app->set_command_handler(std::move(handler)); }

void Shell::set_startup_hook(StartupHook hook) { m_app->set_startup_hook(std::move(hook)); }

std::string Shell::run() { return m_app->run(); }

} // namespace velmo::shell
