#pragma once

#include "url/URL.h"

#include <string>
#include <variant>
#include <vector>

namespace velmo::shell {

// What a window's web view opens.
struct ExternalContent {
    url::URL address;
};
struct LocalContent {
    std::string path; // relative to the shell's own pages, e.g. "index.html"
};
using WindowContent = std::variant<ExternalContent, LocalContent>;

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// A script that runs at the start of every document, before the page's own.
struct InitScript {
    std::string source;
    bool top_frame_only = true;
};

// Everything a window is made from. Unset values keep the window layer's
// defaults: resizable, decorated, visible and focused when created, no
// position (the window manager places it), no maximum size.
struct WindowDescription {
    std::string label;
    WindowContent content = LocalContent {"index.html"};
    std::string title;
    LogicalSize inner_size {800, 600};
    LogicalSize min_inner_size {0, 0};
    bool maximized = false;
    std::vector<InitScript> init_scripts;
};

} // namespace velmo::shell
