#pragma once

#include <webkit2/webkit2.h>

#include <set>
#include <string>

namespace velmo::shell {

// Every download of the web context lands under a name that nobody uses, in
// the user's Downloads folder (the home directory when none is set up). The
// engine's own handling would, when the name is taken, fail to create the
// file and then delete the one that was there: a page could destroy any of
// the user's files by downloading its name. Nothing is asked; one line on
// standard error tells where each finished download went, or that it failed.
class DownloadHandler {
public:
    // Lives as long as the web context; connect once, before the first download.
    explicit DownloadHandler(WebKitWebContext* web_context);
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // The program is ending: downloads still under way would stay behind as
    // cut-off files under names that look complete. Removes the files they
    // created and reports each as failed. Main thread only.
    void discard_unfinished();

private:
    struct Download;
    static void on_started(WebKitWebContext*, WebKitDownload*, gpointer self);
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer state);
    static void on_created_destination(WebKitDownload*, gchar* destination, gpointer state);
    static void on_received_data(WebKitDownload*, guint64 length, gpointer state);
    static void on_failed(WebKitDownload*, GError*, gpointer state);
    static void on_finished(WebKitDownload*, gpointer state);

    // Paths given to downloads whose file does not exist yet: two downloads
    // of one name must not both be sent to the same free name.
    std::set<std::string> m_reserved;
    std::set<Download*> m_running;
};

} // namespace velmo::shell
