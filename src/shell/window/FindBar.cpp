/*
 * Turns the entry's text and the bar's buttons into searches by WebKit's find controller, and
 * shows where the user is among the matches. GTK signals reach static handlers that get the
 * FindBar back from their user data; steps go through step() to search(), with MatchCount choosing
 * where each one starts. The engine answers later, through on_found() or on_failed(), which update
 * MatchCount and then the label. Searches are recorded in MatchCount as they are asked, because
 * answers are paired with them in order. Closing runs through the search bar's mode property,
 * whose change notice calls closed().
 */
#include "shell/window/FindBar.h"

#include "shell/window/Words.h"

#include <gdk/gdkkeysyms.h>

namespace velmo::shell {

namespace {

// The button shows just an icon, so the name serves both as its tooltip and as what a screen
// reader says.
GtkWidget* icon_button(const char* icon, const char* name)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, name);
    atk_object_set_name(gtk_widget_get_accessible(button), name);
    return button;
}

// Next to each other, as one group.
GtkWidget* linked(GtkWidget* first, GtkWidget* second)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), GTK_STYLE_CLASS_LINKED);
    gtk_container_add(GTK_CONTAINER(box), first);
    gtk_container_add(GTK_CONTAINER(box), second);
    return box;
}

// The main Enter key, the keypad's and the ISO one have separate key values.
bool is_enter(guint keyval)
{
    return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

} // namespace

FindBar::FindBar(WebKitWebView* web_view)
    : m_web_view(web_view), m_controller(webkit_web_view_get_find_controller(web_view)), m_bar(gtk_search_bar_new()),
      m_entry(gtk_search_entry_new()), m_count_label(gtk_label_new(nullptr))
{
    const char* find_in_page = _("Find in page");
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), find_in_page);
    // Wide where there is room, narrow enough for the window's smallest size.
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 10);
    gtk_entry_set_max_width_chars(GTK_ENTRY(m_entry), 30);
    atk_object_set_name(gtk_widget_get_accessible(m_entry), find_in_page);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_count_label), GTK_STYLE_CLASS_DIM_LABEL);
    // Room for "999 of 1000" without the bar moving as the count changes.
    gtk_label_set_width_chars(GTK_LABEL(m_count_label), 11);
    gtk_label_set_xalign(GTK_LABEL(m_count_label), 0);

    GtkWidget* previous = icon_button("go-up-symbolic", _("Previous match"));
    GtkWidget* next = icon_button("go-down-symbolic", _("Next match"));
    GtkWidget* close = icon_button("window-close-symbolic", _("Close find bar"));
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_add(GTK_CONTAINER(row), m_entry);
    gtk_container_add(GTK_CONTAINER(row), linked(previous, next));
    gtk_container_add(GTK_CONTAINER(row), m_count_label);
    gtk_container_add(GTK_CONTAINER(row), close);
    gtk_container_add(GTK_CONTAINER(m_bar), row);
    // Escape in the entry ends the search mode, and with it the bar.
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(m_bar), GTK_ENTRY(m_entry));
    // Shows the row and what is in it; m_bar itself is not shown here.
    gtk_widget_show_all(row);

    // Handlers get this object's address as their data, so the bar must stay where it was
    // constructed.
    auto connect = [this](gpointer instance, const char* signal, GCallback handler) {
        m_connections.emplace_back(instance, g_signal_connect(instance, signal, handler, this));
    };
    connect(m_entry, "search-changed", G_CALLBACK(on_search_changed));
    connect(m_entry, "activate", G_CALLBACK(on_activate));
    connect(m_entry, "next-match", G_CALLBACK(on_next));
    connect(m_entry, "previous-match", G_CALLBACK(on_previous));
    connect(m_entry, "key-press-event", G_CALLBACK(on_entry_key));
    // on_next and on_previous serve the entry's signals as well as the buttons': both kinds pass
    // the widget first and the data last.
    connect(next, "clicked", G_CALLBACK(on_next));
    connect(previous, "clicked", G_CALLBACK(on_previous));
    connect(close, "clicked", G_CALLBACK(on_close_clicked));
    connect(m_bar, "notify::search-mode-enabled", G_CALLBACK(on_search_mode));
    connect(m_controller, "found-text", G_CALLBACK(on_found));
    connect(m_controller, "failed-to-find-text", G_CALLBACK(on_failed));
    connect(m_web_view, "focus-in-event", G_CALLBACK(on_page_focus));
}

FindBar::~FindBar() = default;

void FindBar::open()
{
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar), TRUE);
    gtk_widget_grab_focus(m_entry); // selects the text
}

// Searches still unanswered stay queued but are no longer heard, as their answers may yet arrive.
// The entry keeps its text, so the next step searches the new page from an end.
void FindBar::page_replaced()
{
    m_count.clear();
    show_count();
}

void FindBar::web_process_lost()
{
    // Unlike clear(), this empties the queue: an entry left there would take the answer to the
    // first search in the next web process.
    m_count.abandon();
    show_count();
}

void FindBar::step(bool backwards)
{
    // MatchCount turns the step into a search from the top or the bottom when it no longer knows
    // which match is selected.
    search(m_count.step(backwards));
}

void FindBar::search(MatchCount::Search search)
{
    const char* text = gtk_entry_get_text(GTK_ENTRY(m_entry));
    // Returns before asked(), so that no search is queued that the engine will not answer.
    if (!*text)
        return;
    // The engine starts where the page's selection is. Without one, a search
    // starts at the top (or, backwards, at the bottom): where the count
    // knows its place.
    if (search == MatchCount::Search::FromTop || search == MatchCount::Search::FromBottom)
        webkit_web_view_execute_editing_command(m_web_view, "Unselect");
    const bool backwards = search == MatchCount::Search::FromBottom || search == MatchCount::Search::Previous;
    // Recorded before the engine is asked, so that the answer finds its entry at its place in the
    // queue.
    m_count.asked(search);
    // Searching again for the same text goes on from the match it selected.
    webkit_find_controller_search(m_controller, text,
                                  WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND
                                      | (backwards ? WEBKIT_FIND_OPTIONS_BACKWARDS : WEBKIT_FIND_OPTIONS_NONE),
                                  MatchCount::kMaximum);
}

// To be called after a change of m_count that alters its text. The error style stays until the
// count says something other than "No matches".
void FindBar::show_count()
{
    const auto text = m_count.text();
    gtk_label_set_text(GTK_LABEL(m_count_label), text.c_str());
    auto* style = gtk_widget_get_style_context(m_entry);
    if (m_count.nothing_found())
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    else
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

void FindBar::closed()
{
    // Cleared first, so that an answer still on its way cannot write a count into the closed bar.
    m_count.clear();
    show_count();
    webkit_find_controller_search_finish(m_controller);
    // This may run on_page_focus(), which does no harm: clear() has already dropped the place.
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
}

void FindBar::on_search_changed(GtkSearchEntry* entry, gpointer data)
{
    auto* self = static_cast<FindBar*>(data);
    // An emptied entry ends the search as closing does, but the bar stays open and keeps the
    // keyboard.
    if (!*gtk_entry_get_text(GTK_ENTRY(entry))) {
        self->m_count.clear();
        self->show_count();
        webkit_find_controller_search_finish(self->m_controller);
        return;
    }
    self->search(MatchCount::Search::FromTop);
}

void FindBar::on_activate(GtkEntry*, gpointer self)
{
    static_cast<FindBar*>(self)->step(false);
}

void FindBar::on_next(GtkWidget*, gpointer self)
{
    static_cast<FindBar*>(self)->step(false);
}

void FindBar::on_previous(GtkWidget*, gpointer self)
{
    static_cast<FindBar*>(self)->step(true);
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self)
{
    // The mask leaves out Caps Lock and Num Lock, so Shift+Enter works with either on, while
    // Ctrl+Shift+Enter does not count. Plain Enter is passed on and comes back as "activate".
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (!is_enter(event->keyval) || modifiers != GDK_SHIFT_MASK)
        return FALSE;
    static_cast<FindBar*>(self)->step(true);
    return TRUE;
}

void FindBar::on_close_clicked(GtkButton*, gpointer self)
{
    // Only switches the mode off; the cleaning up happens in on_search_mode(), the same way as for
    // Escape.
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(static_cast<FindBar*>(self)->m_bar), FALSE);
}

void FindBar::on_search_mode(GObject* bar, GParamSpec*, gpointer self)
{
    // The property also changes when the bar opens, which needs nothing here.
    if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)))
        static_cast<FindBar*>(self)->closed();
}

void FindBar::on_found(WebKitFindController*, guint count, gpointer data)
{
    auto* self = static_cast<FindBar*>(data);
    // If "3 of 12" is followed by a Next answered with 10, the place is lost and a search from the
    // top goes out. The label keeps "3 of 12" until that is answered, then reads "1 of 10". An
    // answer to a search from the top sets the place itself, so this cannot go round in a loop.
    self->m_count.found(count);
    if (self->m_count.restart_needed())
        self->search(MatchCount::Search::FromTop);
    self->show_count();
}

void FindBar::on_failed(WebKitFindController*, gpointer data)
{
    auto* self = static_cast<FindBar*>(data);
    // Also drops the place, so the next step searches from an end again.
    self->m_count.not_found();
    self->show_count();
}

gboolean FindBar::on_page_focus(GtkWidget*, GdkEvent*, gpointer data)
{
    // The user may move the selection in the page: the next step starts from an end.
    static_cast<FindBar*>(data)->m_count.forget();
    // The view still has to handle the focus itself. The label needs no update, since forget()
    // leaves the count's text as it is.
    return FALSE;
}

} // namespace velmo::shell
