#include "shell/window/NoticeBar.h"

#include <algorithm>
#include <utility>

namespace velmo::shell {

namespace {

constexpr char kClose[] = "Close";

// The subject in bold, then what is said of it.
GtkWidget* notice_label(const std::string& subject, const std::string& says)
{
    g_autofree char* bold = g_markup_escape_text(subject.c_str(), -1);
    g_autofree char* plain = g_markup_escape_text(says.c_str(), -1);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), (std::string("<b>") + bold + "</b>" + plain).c_str());
    // One line, whatever the text: a name the page chose must neither widen
    // nor heighten the window, nor push its own end (the extension of a file
    // that Open would start) out of sight. A long text loses its middle; the
    // tooltip and the accessible name keep it whole.
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_widget_set_tooltip_text(label, (subject + says).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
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
    GtkWidget* close = m_close;
    m_response = SignalConnection(m_bar, g_signal_connect(m_bar, "response", G_CALLBACK(on_response), this));

    gtk_container_add(GTK_CONTAINER(m_holder), m_bar);
    gtk_widget_show_all(m_bar);
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer), TRUE);
    // The keyboard stays on the notices, but on the new one's close button:
    // a key meant for a button of the old one must not press one of the
    // new one's, which the page may have timed to come just then.
    if (had_focus)
        gtk_widget_grab_focus(close);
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
    const bool entering = child != nullptr && !self->m_focus_inside;
    self->m_focus_inside = child != nullptr;
    // From the page, the keyboard comes to the close button first: the page
    // can make the notice the next stop of a Tab the user pressed before an
    // Enter meant for it. From there the other buttons are a Shift+Tab away.
    if (entering && self->m_close) {
        GtkWidget* toplevel = gtk_widget_get_toplevel(self->m_holder);
        GtkWidget* focused = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
        if (focused && focused != self->m_close
            && std::ranges::find(self->m_action_buttons, focused) != self->m_action_buttons.end())
            gtk_widget_grab_focus(self->m_close);
    }
    self->hold_or_count_down();
}

gboolean NoticeBar::on_time_up(gpointer data)
{
    auto* self = static_cast<NoticeBar*>(data);
    self->m_timer.release();
    self->close();
    return G_SOURCE_REMOVE;
}

} // namespace velmo::shell
