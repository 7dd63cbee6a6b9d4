#include "app/MainWindow.h"

namespace velmo::app {

shell::WindowDescription main_window(shell::WindowContent content, std::string title)
{
    shell::WindowDescription description;
    description.label = kMainWindowLabel;
    description.content = std::move(content);
    description.title = std::move(title);
    description.inner_size = {1280, 800};
    description.min_inner_size = {480, 360};
    description.maximized = true;
    description.init_scripts.push_back({velmo_bridge_script, /*top_frame_only=*/true});
    return description;
}

} // namespace velmo::app
