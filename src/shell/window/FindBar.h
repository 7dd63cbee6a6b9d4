#pragma once

#include "base/SignalConnection.h"
#include "shell/window/MatchCount.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace velmo::shell {

// The bar at the window's top edge that finds text in the page: an entry,
// buttons for the previous and the next match, and the count ("3 of 12",
// "No matches"). Case does not matter and the search wraps round the
// page's ends; the engine's find controller does the searching. Enter and
// Shift+Enter in the entry go to the next and the previous match; Escape
// closes the bar, takes the highlight off the page and gives the keyboard
// back to the page.
class FindBar {
public:
    explicit FindBar(WebKitWebView* web_view);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Owned by the container it is packed into.
    GtkWidget* widget() const { return m_bar; }

    // Shows the bar with the keyboard in its entry (the text selected).
    void open();
    // The page is being loaded again or left: the count was of the page
    // before.
    void page_replaced();
    // The page's web process is gone, with the searches it had yet to answer.
    void web_process_lost();

private:
    void step(bool backwards);
    void search(MatchCount::Search search);
    void show_count();
    void closed();

    static void on_search_changed(GtkSearchEntry*, gpointer self);
    static void on_activate(GtkEntry*, gpointer self);
    static void on_next(GtkWidget*, gpointer self);
    static void on_previous(GtkWidget*, gpointer self);
    static gboolean on_entry_key(GtkWidget*, GdkEventKey*, gpointer self);
    static void on_close_clicked(GtkButton*, gpointer self);
    static void on_search_mode(GObject*, GParamSpec*, gpointer self);
    static void on_found(WebKitFindController*, guint count, gpointer self);
    static void on_failed(WebKitFindController*, gpointer self);
    static gboolean on_page_focus(GtkWidget*, GdkEvent*, gpointer self);

    WebKitWebView* m_web_view;          // outlives the bar: both die with the window
    WebKitFindController* m_controller; // the view's
    GtkWidget* m_bar;                   // a GtkSearchBar
    GtkWidget* m_entry;
    GtkWidget* m_count_label;
    MatchCount m_count;
    std::vector<SignalConnection> m_connections;
};

} // namespace velmo::shell
