#include "shell/window/WindowKeys.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <iterator>
#include <string_view>

namespace velmo::shell {

namespace {

bool is_latin_letter(guint keyval)
{
    return (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) || (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z);
}

// Whether the layout of keymap group `group` types Latin letters: whether
// a key that gives "a" in some layout gives a Latin letter in this one.
bool has_latin_letters(GdkKeymap* keymap, guint8 group)
{
    g_autofree GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_a, &keys, &count))
        return false;
    for (gint i = 0; i < count; ++i) {
        guint keyval = 0;
        if (gdk_keymap_translate_keyboard_state(keymap, keys[i].keycode, static_cast<GdkModifierType>(0), group,
                                                &keyval, nullptr, nullptr, nullptr)
            && is_latin_letter(keyval))
            return true;
    }
    return false;
}

// The letters of the keys of a US keyboard's three letter rows, by their
// key codes (the kernel's, plus 8, as X and GDK number keys on Linux): the
// letter a key means for a shortcut when no layout of the keymap puts a
// Latin letter on it, as with a Persian or a Russian layout alone.
constexpr guint16 kFirstRowKeycode = 24;  // Q
constexpr guint16 kSecondRowKeycode = 38; // A
constexpr guint16 kThirdRowKeycode = 52;  // Z
constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr guint16 kRowStarts[] = {kFirstRowKeycode, kSecondRowKeycode, kThirdRowKeycode};

std::optional<guint> us_letter_at(guint16 keycode)
{
    for (std::size_t row = 0; row < std::size(kRows); ++row) {
        if (keycode >= kRowStarts[row] && keycode < kRowStarts[row] + kRows[row].size())
            return GDK_KEY_a + static_cast<guint>(kRows[row][keycode - kRowStarts[row]] - 'a');
    }
    return std::nullopt;
}

struct Shortcut {
    guint keyval; // lower case for letters
    GdkModifierType modifiers;
    WindowKey key;
};

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

constexpr Shortcut kShortcuts[] = {
    {GDK_KEY_F5, kNone, WindowKey::Reload},
    {GDK_KEY_r, GDK_CONTROL_MASK, WindowKey::Reload},
    {GDK_KEY_F5, GDK_SHIFT_MASK, WindowKey::ReloadBypassingCache},
    {GDK_KEY_r, kCtrlShift, WindowKey::ReloadBypassingCache},
    {GDK_KEY_Left, GDK_MOD1_MASK, WindowKey::Back},
    {GDK_KEY_Right, GDK_MOD1_MASK, WindowKey::Forward},
    {GDK_KEY_f, GDK_CONTROL_MASK, WindowKey::Find},
    {GDK_KEY_p, GDK_CONTROL_MASK, WindowKey::Print},
    {GDK_KEY_w, GDK_CONTROL_MASK, WindowKey::Close},
    {GDK_KEY_q, GDK_CONTROL_MASK, WindowKey::Close},
};

} // namespace

std::optional<WindowKey> window_key(guint keyval, GdkModifierType state)
{
    // Shift turns r into R; the shortcut is told by its modifiers.
    const guint key = gdk_keyval_to_lower(keyval);
    const auto modifiers = static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
    for (const auto& shortcut : kShortcuts) {
        if (shortcut.keyval == key && shortcut.modifiers == modifiers)
            return shortcut.key;
    }
    return std::nullopt;
}

guint shortcut_keyval(GdkKeymap* keymap, const GdkEventKey& event)
{
    // Only a layout without Latin letters looks elsewhere. A digit or
    // punctuation of a Latin layout is the user's own key: with US and
    // Dvorak set up, Ctrl+comma must not be taken for Dvorak's Ctrl+W. (The
    // Hebrew layout puts "/" where Q is; it is the one that looks.)
    if (is_latin_letter(event.keyval) || !keymap || has_latin_letters(keymap, event.group))
        return event.keyval;
    g_autofree GdkKeymapKey* keys = nullptr;
    g_autofree guint* keyvals = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keycode(keymap, event.hardware_keycode, &keys, &keyvals, &count)) {
        for (gint i = 0; i < count; ++i) {
            if (keys[i].level == 0 && is_latin_letter(keyvals[i]))
                return keyvals[i];
        }
    }
    // No layout in use has Latin letters: the key's place says which.
    return us_letter_at(event.hardware_keycode).value_or(event.keyval);
}

} // namespace velmo::shell
