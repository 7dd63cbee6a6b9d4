/*
 * Feeds pairs of key value and modifier state to window_key and compares each answer with the
 * expected WindowKey, or with nullopt where the press is no shortcut. The table pins two rules at
 * once: Control, Shift and Alt must match exactly, while Caps Lock, Num Lock and held mouse
 * buttons are ignored.
 */
#include "shell/window/WindowKeys.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <optional>

namespace velmo::shell {
namespace {

TEST(WindowKeys, AreTheShortcutsWithExactlyTheirModifiers)
{
    constexpr auto none = static_cast<GdkModifierType>(0);
    constexpr auto ctrl = GDK_CONTROL_MASK;
    constexpr auto shift = GDK_SHIFT_MASK;
    constexpr auto alt = GDK_MOD1_MASK;
    // Or-ing these enum values gives an integer, which C++ won't turn back into the enum by
    // itself, hence the cast. The fold needs at least one modifier, so the empty state is spelled
    // none.
    auto with = [](auto... modifiers) { return static_cast<GdkModifierType>((modifiers | ...)); };
    struct Case {
        const char* what;
        // Carries the letter's case as well: Ctrl with GDK_KEY_R is Reload under Caps Lock but
        // ReloadBypassingCache under Shift, so only the state tells them apart.
        guint keyval;
        GdkModifierType state;
        std::optional<WindowKey> key;
    };
    const Case cases[] = {
        {"F5", GDK_KEY_F5, none, WindowKey::Reload},
        {"Ctrl+R", GDK_KEY_r, ctrl, WindowKey::Reload},
        {"Shift+F5", GDK_KEY_F5, shift, WindowKey::ReloadBypassingCache},
        // Shift makes the letter a capital.
        {"Ctrl+Shift+R", GDK_KEY_R, with(ctrl, shift), WindowKey::ReloadBypassingCache},
        {"Ctrl+R with Caps Lock on", GDK_KEY_R, with(ctrl, GDK_LOCK_MASK), WindowKey::Reload},
        {"Ctrl+R with Num Lock on", GDK_KEY_r, with(ctrl, GDK_MOD2_MASK), WindowKey::Reload},
        {"Ctrl+R with a mouse button held", GDK_KEY_r, with(ctrl, GDK_BUTTON1_MASK), WindowKey::Reload},
        {"Ctrl+Alt+R", GDK_KEY_r, with(ctrl, alt), std::nullopt},
        {"R alone", GDK_KEY_r, none, std::nullopt},
        {"Ctrl+F5", GDK_KEY_F5, ctrl, std::nullopt},
        {"Alt+Left", GDK_KEY_Left, alt, WindowKey::Back},
        {"Alt+Right", GDK_KEY_Right, alt, WindowKey::Forward},
        {"Left alone", GDK_KEY_Left, none, std::nullopt},
        {"Ctrl+Alt+Left", GDK_KEY_Left, with(ctrl, alt), std::nullopt},
        {"Ctrl+F", GDK_KEY_f, ctrl, WindowKey::Find},
        {"Ctrl+Shift+F", GDK_KEY_F, with(ctrl, shift), std::nullopt},
        {"Ctrl+P", GDK_KEY_p, ctrl, WindowKey::Print},
        {"Ctrl+W", GDK_KEY_w, ctrl, WindowKey::Close},
        {"Ctrl+Q", GDK_KEY_q, ctrl, WindowKey::Close},
        // Zoom stays the engine's.
        {"Ctrl+plus", GDK_KEY_plus, ctrl, std::nullopt},
        {"Ctrl+minus", GDK_KEY_minus, ctrl, std::nullopt},
        {"Ctrl+0", GDK_KEY_0, ctrl, std::nullopt},
        // A layout's own letter is not a shortcut by itself.
        {"Ctrl and the Persian letter", GDK_KEY_Arabic_qaf, ctrl, std::nullopt},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the label names the failing one.
    for (const auto& c : cases)
        EXPECT_EQ(window_key(c.keyval, c.state), c.key) << c.what;
}

} // namespace
} // namespace velmo::shell
