#include "app/StartupHook.h"

#include "app/MainWindow.h"
#include "app/PanelAddress.h"
#include "commands/update/UpdateSlot.h"

#include <cstdio>
#include <cstdlib>

namespace velmo::app {

shell::StartupHook make_startup_hook(std::string panel_address, std::string window_title,
                                     commands::UpdateKeySetting update_key)
{
    return [address = std::move(panel_address), title = std::move(window_title),
            key = std::move(update_key)](shell::ShellApplication& app) -> Result<Done> {
        // Before any window exists, so no page can call an update command
        // before the slot and the key are there.
        app.state().manage(std::make_shared<commands::UpdateSlot>());
        app.state().manage(std::make_shared<commands::UpdateKeySetting>(key));

        auto content = panel_content(address);
        if (!content) {
            std::fprintf(stderr, "invalid VELMO_PANEL_URL: %s\n", content.error().c_str());
            std::abort();
        }
        return app.create_window(main_window(std::move(content).value(), title));
    };
}

} // namespace velmo::app
