#include "shell/window/NoticeBar.h"

#include "shell/window/Words.h"

#include <algorithm>
#include <utility>

namespace velmo::shell {

namespace {

constexpr std::string_view kNameDirective = "%1$s";
constexpr std::string_view kLeftToRightMark = "\u200E";
constexpr std::string_view kRightToLeftMark = "\u200F";
constexpr std::string_view kLeftToRightIsolate = "\u2066";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// A line takes its direction from its first letter, which may be a name's
// or a reason's: the words say it in their own language's direction.
std::string in_the_words_direction(const std::string& text)
{
    const auto mark = gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? kRightToLeftMark : kLeftToRightMark;
    return std::string(mark) + text;
}

// A file's name is written left to right whatever its letters, as file
// names are, and as a line of its own: a name that starts with a letter of
// a right-to-left script would otherwise run right to left, and its real
// extension would be drawn at its left end, while the page's choice of
// letters made it end in ".pdf" on screen.
std::string left_to_right(const std::string& name)
{
    return std::string(kLeftToRightMark) + name;
}

// The same inside a sentence (the tooltip, the accessible name).
std::string isolated_left_to_right(const std::string& name)
{
    return std::string(kLeftToRightIsolate) + name + std::string(kPopDirectionalIsolate);
}

// The words before the file's name and after it, with the values filled in.
struct NoticeWords {
    std::string before;
    std::string after;
};

NoticeWords notice_words(std::string_view sentence, const std::vector<std::string_view>& values)
{
    // The values are "%2$s" onwards; "%1$s", the name, is not in either part.
    std::vector<std::string_view> all {std::string_view()};
    all.insert(all.end(), values.begin(), values.end());
    const auto at = sentence.find(kNameDirective);
    if (at == std::string_view::npos)
        return {std::string(), " " + fill_in(sentence, all)};
    return {fill_in(sentence.substr(0, at), all), fill_in(sentence.substr(at + kNameDirective.size()), all)};
}

GtkWidget* one_line_label(const std::string& text, PangoEllipsizeMode ellipsize)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

// The words and the name in bold, on one line whatever the text: a name the
// page chose must neither widen nor heighten the window. The name, when too
// long, loses its middle, never its end (the extension of the file that
// Open would start), and the words go on beside it; the tooltip keeps the
// text whole.
GtkWidget* notice_line(const NoticeWords& words, const std::string& name, const std::string& whole)
{
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    if (!words.before.empty())
        gtk_box_pack_start(GTK_BOX(line), one_line_label(in_the_words_direction(words.before), PANGO_ELLIPSIZE_END),
                           FALSE, TRUE, 0);
    GtkWidget* shown_name = one_line_label(left_to_right(name), PANGO_ELLIPSIZE_MIDDLE);
    g_autoptr(PangoAttrList) bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(shown_name), bold);
    gtk_box_pack_start(GTK_BOX(line), shown_name, FALSE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(line), one_line_label(in_the_words_direction(words.after), PANGO_ELLIPSIZE_END), TRUE,
                       TRUE, 0);
    gtk_widget_set_tooltip_text(line, in_the_words_direction(whole).c_str());
    return line;
}

GtkWidget* add_close_button(GtkInfoBar* bar)
{
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    const char* name = _("Close");
    gtk_widget_set_tooltip_text(close, name);
    atk_object_set_name(gtk_widget_get_accessible(close), name);
    gtk_info_bar_add_action_widget(bar, close, GTK_RESPONSE_CLOSE);
    // An icon, not one more button as wide as the words beside it.
    gtk_button_box_set_child_non_homogeneous(GTK_BUTTON_BOX(gtk_info_bar_get_action_area(bar)), close, TRUE);
    return close;
}

} // namespace

NoticeBar::NoticeBar(std::function<void()> return_focus)
    : m_return_focus(std::move(return_focus)), m_revealer(gtk_revealer_new()), m_holder(gtk_event_box_new())
{
    gtk_revealer_set_transition_type(GTK_REVEALER(m_revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
    gtk_widget_add_events(m_holder, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(m_revealer), m_holder);
    gtk_widget_show(m_holder);
    m_connections.emplace_back(m_holder,
                               g_signal_connect(m_holder, "enter-notify-event", G_CALLBACK(on_pointer), this));
    m_connections.emplace_back(m_holder,
                               g_signal_connect(m_holder, "leave-notify-event", G_CALLBACK(on_pointer), this));
    m_connections.emplace_back(m_holder,
                               g_signal_connect(m_holder, "set-focus-child", G_CALLBACK(on_focus_child), this));
    m_connections.emplace_back(m_holder, g_signal_connect(m_holder, "focus", G_CALLBACK(on_keyboard_enters), this));
    m_presses = GObjectRef<GtkGesture>::adopt(gtk_gesture_multi_press_new(m_holder));
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_presses.get()), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_presses.get()), GTK_PHASE_CAPTURE);
    m_connections.emplace_back(m_presses.get(),
                               g_signal_connect(m_presses.get(), "pressed", G_CALLBACK(on_press), this));
    m_connections.emplace_back(
        m_revealer, g_signal_connect(m_revealer, "hierarchy-changed", G_CALLBACK(on_toplevel_changed), this));
}

NoticeBar::~NoticeBar() = default;

void NoticeBar::show(std::string_view sentence, const std::string& name, const std::vector<std::string_view>& values,
                     Kind kind, std::vector<Action> actions)
{
    // A fresh bar for each notice, so that nothing of the last one stays.
    const bool had_focus = m_focus_inside;
    m_response.disconnect();
    if (m_bar)
        gtk_widget_destroy(m_bar);
    m_actions = std::move(actions);

    m_bar = gtk_info_bar_new();
    auto* bar = GTK_INFO_BAR(m_bar);
    gtk_info_bar_set_message_type(bar, kind == Kind::Failure ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO);
    const auto words = notice_words(sentence, values);
    const std::string whole = words.before + isolated_left_to_right(name) + words.after;
    atk_object_set_name(gtk_widget_get_accessible(m_bar), whole.c_str());
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), notice_line(words, name, whole));
    m_action_buttons.clear();
    for (std::size_t i = 0; i < m_actions.size(); ++i)
        m_action_buttons.push_back(gtk_info_bar_add_button(bar, m_actions[i].label.c_str(), static_cast<gint>(i)));
    m_close = add_close_button(bar);
    m_response = SignalConnection(m_bar, g_signal_connect(m_bar, "response", G_CALLBACK(on_response), this));

    gtk_container_add(GTK_CONTAINER(m_holder), m_bar);
    gtk_widget_show_all(m_bar);
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer), TRUE);
    // The keyboard stays on the notices, but on the new one's close button:
    // a key meant for a button of the old one must not press one of the
    // new one's, which the page may have timed to come just then.
    if (had_focus)
        gtk_widget_grab_focus(m_close);
    arm_actions_later();
    hold_or_count_down();
}

void NoticeBar::arm_actions_later()
{
    // The page chooses when a notice comes, and where it comes is known: it
    // could have one slide in under a click, or a key, that the user meant
    // for the page. The buttons take nothing until the user has seen them.
    for (GtkWidget* button : m_action_buttons)
        gtk_widget_set_sensitive(button, FALSE);
    // Nor does a key that is down already, as one held since before the
    // notice came: it may come up, or repeat, on a button that armed.
    m_keys_held_from_inert.insert(m_keys_down.begin(), m_keys_down.end());
    m_arming.reset(g_timeout_add(kActionsArmAfterMs, on_armed, this));
}

bool NoticeBar::is_action_button(GtkWidget* widget) const
{
    return widget && std::any_of(m_action_buttons.begin(), m_action_buttons.end(), [widget](GtkWidget* button) {
               return widget == button || gtk_widget_is_ancestor(widget, button);
           });
}

void NoticeBar::watch_keys()
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(m_revealer);
    if (!GTK_IS_WINDOW(toplevel) || toplevel == m_keys_window)
        return;
    m_key_connections.clear();
    m_keys_down.clear();
    m_keys_window = toplevel;
    // Before the window hands the key to the widget with the focus.
    m_key_connections.emplace_back(toplevel, g_signal_connect(toplevel, "key-press-event", G_CALLBACK(on_key), this));
    m_key_connections.emplace_back(toplevel, g_signal_connect(toplevel, "key-release-event", G_CALLBACK(on_key), this));
    // A key that comes up while another window has the keyboard is not seen
    // here: none counts as down once the keyboard has left.
    m_key_connections.emplace_back(toplevel,
                                   g_signal_connect(toplevel, "focus-out-event", G_CALLBACK(on_keyboard_left), this));
}

gboolean NoticeBar::on_keyboard_left(GtkWidget*, GdkEventFocus*, gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    self->m_keys_down.clear();
    self->m_keys_held_from_inert.clear();
    return FALSE;
}

void NoticeBar::on_toplevel_changed(GtkWidget*, GtkWidget*, gpointer self)
{
    static_cast<NoticeBar*>(self)->watch_keys();
}

gboolean NoticeBar::on_key(GtkWidget* window, GdkEventKey* event, gpointer data)
{
    // A key that went down while the buttons took nothing is no sign that
    // the user saw them, however long it is held: neither its repeats nor
    // its coming up press a button that armed meanwhile (a button is
    // pressed as a key goes down, and clicks as it comes up).
    auto* self = static_cast<NoticeBar*>(data);
    const guint16 key = event->hardware_keycode;
    bool held_from_inert = false;
    if (event->type == GDK_KEY_PRESS) {
        self->m_keys_down.insert(key);
        if (self->m_arming)
            self->m_keys_held_from_inert.insert(key);
        held_from_inert = self->m_keys_held_from_inert.count(key) != 0;
    } else {
        self->m_keys_down.erase(key);
        held_from_inert = self->m_keys_held_from_inert.erase(key) != 0;
    }
    return held_from_inert && self->is_action_button(gtk_window_get_focus(GTK_WINDOW(window)));
}

gboolean NoticeBar::on_armed(gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    self->m_arming.release();
    for (GtkWidget* button : self->m_action_buttons)
        gtk_widget_set_sensitive(button, TRUE);
    return G_SOURCE_REMOVE;
}

void NoticeBar::close()
{
    m_timer.reset();
    const bool had_focus = m_focus_inside;
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer), FALSE);
    if (had_focus && m_return_focus)
        m_return_focus();
}

void NoticeBar::hold_or_count_down()
{
    m_timer.reset();
    if (!m_pointer_inside && !m_focus_inside && gtk_revealer_get_reveal_child(GTK_REVEALER(m_revealer)))
        m_timer.reset(g_timeout_add_seconds(kShownForSeconds, on_time_up, this));
}

void NoticeBar::on_response(GtkInfoBar*, gint response, gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    if (response < 0 || static_cast<std::size_t>(response) >= self->m_actions.size()) {
        self->close();
        return;
    }
    // Taken out first: the action may show another notice in this one's place.
    auto run = std::move(self->m_actions[static_cast<std::size_t>(response)].run);
    self->close();
    if (run)
        run();
}

gboolean NoticeBar::on_pointer(GtkWidget*, GdkEventCrossing* event, gpointer data)
{
    // Moving onto one of the notice's buttons leaves the box for a child of it.
    if (event->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    auto* self = static_cast<NoticeBar*>(data);
    self->m_pointer_inside = event->type == GDK_ENTER_NOTIFY;
    self->hold_or_count_down();
    return FALSE;
}

void NoticeBar::on_focus_child(GtkContainer*, GtkWidget* child, gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    self->m_focus_inside = child != nullptr;
    self->hold_or_count_down();
}

gboolean NoticeBar::on_keyboard_enters(GtkWidget*, GtkDirectionType, gpointer data)
{
    // From the page, the keyboard comes to the close button first: the page
    // can make the notice the next stop of a Tab the user pressed before an
    // Enter meant for it. From there the other buttons are a Shift+Tab away.
    // (Moving within the notice leaves this to GTK.)
    auto* self = static_cast<NoticeBar*>(data);
    if (self->m_focus_inside || !self->m_close || !gtk_widget_get_mapped(self->m_close))
        return FALSE;
    gtk_widget_grab_focus(self->m_close);
    return TRUE;
}

void NoticeBar::on_press(GtkGestureMultiPress* presses, gint, gdouble, gdouble, gpointer data)
{
    // Clicks that keep coming at the place of a button that takes none yet
    // are no sign that the user has seen it: they start the wait again. Seen
    // on the way down to the button, since an inert one passes nothing up.
    auto* self = static_cast<NoticeBar*>(data);
    if (!self->m_arming)
        return;
    self->arm_actions_later();
    // Nor is a press held until the button armed: the notice keeps the
    // whole press, its release included, from the button.
    auto* gesture = GTK_GESTURE(presses);
    GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(presses));
    const GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
    if (event && self->is_action_button(gtk_get_event_widget(const_cast<GdkEvent*>(event))))
        gtk_gesture_set_sequence_state(gesture, sequence, GTK_EVENT_SEQUENCE_CLAIMED);
}

gboolean NoticeBar::on_time_up(gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    self->m_timer.release();
    self->close();
    return G_SOURCE_REMOVE;
}

} // namespace velmo::shell
