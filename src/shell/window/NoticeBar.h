#pragma once

#include "base/GObjectRef.h"
#include "base/SignalConnection.h"
#include "base/SourceId.h"

#include <gtk/gtk.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell {

// A bar at the window's bottom edge that tells the user of something, one
// notice at a time: a newer one takes the place of the one shown. It closes
// by itself some seconds after it was shown, though not while the pointer
// or the keyboard focus is on it (then the seconds start again when they
// leave), and with its close button. Its buttons are reached with Tab from
// the page (its close button first), take no click or key for a moment
// after it is shown (or after the last click at them in that moment), nor
// from a press that began in that moment, and it has what it says as its
// accessible name.
//
// A notice speaks of a file whose name the page chose. The name is shown in
// bold, on its own and always left to right, as file names are written, so
// that whatever its letters the characters drawn last at its right edge are
// its real end (the extension that Open goes by); a name too long for the
// line loses its middle.
class NoticeBar {
public:
    struct Action {
        std::string label;
        std::function<void()> run; // the notice has closed when it runs
    };
    enum class Kind { Information, Failure };

    // return_focus gives the keyboard back to the page, when the notice
    // closes while it has it.
    explicit NoticeBar(std::function<void()> return_focus);
    ~NoticeBar();
    NoticeBar(const NoticeBar&) = delete;
    NoticeBar& operator=(const NoticeBar&) = delete;

    // Owned by the container it is packed into.
    GtkWidget* widget() const { return m_revealer; }

    // Says `sentence`, a text of the user's language with "%1$s" where the
    // file's name goes and "%2$s", "%3$s"... for `values`.
    void show(std::string_view sentence, const std::string& name, const std::vector<std::string_view>& values,
              Kind kind, std::vector<Action> actions);
    void close();

private:
    static constexpr guint kShownForSeconds = 10;
    // How long a notice's buttons other than its close button stay inert
    // after it is shown.
    static constexpr guint kActionsArmAfterMs = 1000;

    void hold_or_count_down();
    void arm_actions_later();
    void watch_keys();
    bool is_action_button(GtkWidget* widget) const;
    static gboolean on_armed(gpointer self);
    static void on_response(GtkInfoBar*, gint response, gpointer self);
    static gboolean on_pointer(GtkWidget*, GdkEventCrossing*, gpointer self);
    static void on_focus_child(GtkContainer*, GtkWidget* child, gpointer self);
    static gboolean on_keyboard_enters(GtkWidget*, GtkDirectionType, gpointer self);
    static void on_press(GtkGestureMultiPress*, gint presses, gdouble x, gdouble y, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_keyboard_left(GtkWidget*, GdkEventFocus*, gpointer self);
    static void on_toplevel_changed(GtkWidget*, GtkWidget* previous, gpointer self);
    static gboolean on_time_up(gpointer self);

    std::function<void()> m_return_focus;
    GtkWidget* m_revealer;      // the notice slides in and out
    GtkWidget* m_holder;        // an event box: sees the pointer come and go
    GtkWidget* m_bar = nullptr; // the notice shown, a GtkInfoBar inside m_holder
    std::vector<Action> m_actions;
    std::vector<GtkWidget*> m_action_buttons; // in m_bar, one per action
    GtkWidget* m_close = nullptr;             // m_bar's close button
    bool m_pointer_inside = false;
    bool m_focus_inside = false;
    SourceId m_timer;
    SourceId m_arming;
    GObjectRef<GtkGesture> m_presses; // every press on the notice, on its way to a button
    // Keys by hardware key code, seen at the window before any widget: those
    // down now, and those of them that went down before the buttons armed.
    std::set<guint16> m_keys_down;
    std::set<guint16> m_keys_held_from_inert;
    GtkWidget* m_keys_window = nullptr;
    std::vector<SignalConnection> m_key_connections;
    std::vector<SignalConnection> m_connections;
    SignalConnection m_response;
};

} // namespace velmo::shell
