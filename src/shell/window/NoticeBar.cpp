#include "shell/window/NoticeBar.h"

#include <utility>

namespace velmo::shell {

namespace {

constexpr char kClose[] = "Close";

GtkWidget* one_line_label(const std::string& text, PangoEllipsizeMode ellipsize)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

// The subject in bold, then what is said of it, on one line whatever the
// text: a name the page chose must neither widen nor heighten the window.
// The name, when too long, loses its middle, never its end (the extension
// of the file that Open would start), and what is said of it goes on
// beside it; the tooltip and the accessible name keep the text whole.
GtkWidget* notice_label(const std::string& subject, const std::string& says)
{
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* name = one_line_label(subject, PANGO_ELLIPSIZE_MIDDLE);
    g_autoptr(PangoAttrList) bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(name), bold);
    GtkWidget* rest = one_line_label(says, PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(line), name, FALSE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(line), rest, TRUE, TRUE, 0);
    gtk_widget_set_tooltip_text(line, (subject + says).c_str());
    return line;
}

GtkWidget* add_close_button(GtkInfoBar* bar)
{
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, kClose);
    atk_object_set_name(gtk_widget_get_accessible(close), kClose);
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
    m_connections.emplace_back(m_holder, g_signal_connect(m_holder, "enter-notify-event", G_CALLBACK(on_pointer), this));
    m_connections.emplace_back(m_holder, g_signal_connect(m_holder, "leave-notify-event", G_CALLBACK(on_pointer), this));
    m_connections.emplace_back(m_holder, g_signal_connect(m_holder, "set-focus-child", G_CALLBACK(on_focus_child), this));
    m_connections.emplace_back(m_holder, g_signal_connect(m_holder, "focus", G_CALLBACK(on_keyboard_enters), this));
    m_presses = GObjectRef<GtkGesture>::adopt(gtk_gesture_multi_press_new(m_holder));
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_presses.get()), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_presses.get()), GTK_PHASE_CAPTURE);
    m_connections.emplace_back(m_presses.get(), g_signal_connect(m_presses.get(), "pressed", G_CALLBACK(on_press), this));
}

NoticeBar::~NoticeBar() = default;

void NoticeBar::show(const std::string& subject, const std::string& says, Kind kind, std::vector<Action> actions)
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
    atk_object_set_name(gtk_widget_get_accessible(m_bar), (subject + says).c_str());
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), notice_label(subject, says));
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
    m_arming.reset(g_timeout_add(kActionsArmAfterMs, on_armed, this));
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

void NoticeBar::on_press(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer data)
{
    // Clicks that keep coming at the place of a button that takes none yet
    // are no sign that the user has seen it: they start the wait again. Seen
    // on the way down to the button, since an inert one passes nothing up.
    auto* self = static_cast<NoticeBar*>(data);
    if (self->m_arming)
        self->arm_actions_later();
}

gboolean NoticeBar::on_time_up(gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    self->m_timer.release();
    self->close();
    return G_SOURCE_REMOVE;
}

} // namespace velmo::shell
