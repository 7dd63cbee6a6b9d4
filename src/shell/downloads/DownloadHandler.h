#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace velmo::shell {

// Every download of the web context lands under a name that nobody uses, in
// the user's Downloads folder (the home directory when none is set up). The
// engine's own handling would, when the name is taken, fail to create the
// file and then delete the one that was there: a page could destroy any of
// the user's files by downloading its name. Nothing is asked; one line on
// standard error tells where each finished download went, or that it failed,
// and the reporter hears the same. Downloads of the shell's own pages, which
// the engine cannot fetch, are saved from the shell's own copy.
class DownloadHandler {
public:
    // What became of one download.
    struct Outcome {
        std::string path;    // where it was saved, or was to be; empty when it never had a place
        std::string name;    // the file's name there (the one asked for, when it never had a place)
        std::string failure; // why it failed; empty when it was saved
    };
    // Hears each download's outcome once, on the main thread, with the web
    // view whose page started it (null when it is gone, or none did).
    using Reporter = std::function<void(WebKitWebView* from, const Outcome& outcome)>;
    // The bytes of a file that the shell serves itself at `address`, as a
    // new reference, or null when the address is none of its own.
    using OwnFiles = std::function<GBytes*(const char* address)>;

    // Lives as long as the web context; connect once, before the first download.
    DownloadHandler(WebKitWebContext* web_context, OwnFiles own_files);
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void set_reporter(Reporter reporter) { m_reporter = std::move(reporter); }

    // The program is ending: downloads still under way would stay behind as
    // cut-off files under names that look complete. Removes the files they
    // created and reports each as failed, on standard error only: no
    // window is left to tell. Main thread only.
    void discard_unfinished();

private:
    struct Download;
    static void on_started(WebKitWebContext*, WebKitDownload*, gpointer self);
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer state);
    static void on_created_destination(WebKitDownload*, gchar* destination, gpointer state);
    static void on_received_data(WebKitDownload*, guint64 length, gpointer state);
    static void on_failed(WebKitDownload*, GError*, gpointer state);
    static void on_finished(WebKitDownload*, gpointer state);

    // Where a download named `name` may land: a path in the Downloads folder
    // that nothing has and that no other download was given.
    std::optional<std::string> free_path(const std::string& name) const;

    // Paths given to downloads whose file does not exist yet: two downloads
    // of one name must not both be sent to the same free name.
    std::set<std::string> m_reserved;
    std::set<Download*> m_running;
    OwnFiles m_own_files;
    Reporter m_reporter;
};

} // namespace velmo::shell
