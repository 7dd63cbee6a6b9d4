#include "app/MainWindow.h"

namespace velmo::app {

shell::WindowBuilder main_window(shell::WindowContent content, std::string title)
{
    shell::WindowBuilder builder;
    builder.label = kMainWindowLabel;
    builder.content = std::move(content);
    builder.title = std::move(title);
    builder.inner_size = {1280, 800};
    builder.min_inner_size = {480, 360};
    builder.maximized = true;
    builder.init_scripts.push_back({velmo_bridge_script, /*top_frame_only=*/true});
    return builder;
}

} // namespace velmo::app
