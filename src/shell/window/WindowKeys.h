#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace velmo::shell {

// What the window does with a key that the page (or the widget with the
// keyboard focus) left alone. No zoom keys: zoom stays at the engine's
// defaults.
enum class WindowKey {
    Reload,
    ReloadBypassingCache,
    Back,
    Forward,
    Find,
    Print,
    Close,
};

// The window's key for a press of `keyval` with the modifiers in `state`,
// or none. The modifiers must be exactly the shortcut's: Ctrl+Alt+R is not
// Ctrl+R. Caps Lock and Num Lock count for nothing.
std::optional<WindowKey> window_key(guint keyval, GdkModifierType state);

// The letter a shortcut means for a key press: the pressed key's own when
// it is a Latin letter or the layout in use types Latin letters, else the
// first Latin letter another layout of the keymap puts on that key, or,
// when no layout of the keymap has Latin letters, the letter a US keyboard
// has at that place. So Ctrl and the key of R reload with a Persian layout
// in use, where that key gives "ق", alone or beside a Latin one, and Ctrl
// and the key of W close with a Hebrew one, where it gives "'"; with US in
// use beside Dvorak, Ctrl+comma stays Ctrl+comma.
guint shortcut_keyval(GdkKeymap* keymap, const GdkEventKey& event);

} // namespace velmo::shell
