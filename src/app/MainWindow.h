#pragma once

#include "shell/window/WindowDescription.h"

#include <string>

namespace velmo::app {

inline constexpr char kMainWindowLabel[] = "main";
inline constexpr char kMainWindowTitle[] = "آب و فاضلاب";

// The desktop bridge script, attached to the main window's top frame.
extern "C" const char velmo_bridge_script[];

// The one window of the program, showing `content` with the bridge attached.
shell::WindowDescription main_window(shell::WindowContent content, std::string title);

} // namespace velmo::app
