#include "shell/downloads/DownloadHandler.h"

#include "base/FileIdentity.h"
#include "base/OwnedFd.h"
#include "os/WriteAll.h"
#include "shell/downloads/DownloadNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmo::shell {

namespace {

std::string downloads_folder()
{
    // An entry that names a missing directory is as good as none.
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        configured && g_file_test(configured, G_FILE_TEST_IS_DIR))
        return configured;
    return g_get_home_dir();
}

// Whether anything, a dangling symbolic link included, has this path; when
// that cannot be told, the name counts as taken.
bool path_in_use(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The engine writes a download into the file with kPartialSuffix next to
// the destination and moves it there at the end; the destination itself is
// created empty first.

std::string partial_path(const std::string& path)
{
    return path + std::string(kPartialSuffix);
}

// Whether the body ended before the length its response announced. The
// engine reports such a download as finished, and a cut-off file under a
// name that looks complete is worse than none. An encoded body's announced
// length is not the length of what is written, so it tells nothing.
bool cut_short(WebKitDownload* download)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response)
        return false;
    guint64 announced = webkit_uri_response_get_content_length(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (announced == 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0))
        return false;
    return webkit_download_get_received_data_length(download) < announced;
}

std::string join(const std::string& directory, const std::string& name)
{
    g_autofree char* path = g_build_filename(directory.c_str(), name.c_str(), nullptr);
    return std::string(path);
}

// The name a download that never had a place would have had: the last part
// of the address it was asked from.
std::string requested_name(WebKitDownload* download)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    // Decoded once, below: the path as parsed keeps its escapes.
    g_autoptr(GUri) uri = request ? g_uri_parse(webkit_uri_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr)
                                  : nullptr;
    const char* path = uri ? g_uri_get_path(uri) : "";
    const char* last = std::strrchr(path, '/');
    g_autofree char* name = g_uri_unescape_string(last ? last + 1 : path, nullptr);
    return plain_file_name(name ? name : "");
}

} // namespace

// What the handler knows of one download, from its start to its end.
struct DownloadHandler::Download {
    DownloadHandler* handler = nullptr;
    GWeakRef view;                       // the web view whose page started it
    std::string requested;               // its name while it has no path
    std::string path;                    // the destination given to the engine
    std::optional<FileIdentity> created; // the file the engine created at path
    std::optional<FileIdentity> partial; // the engine's partial file, moved to path at the end
    bool reserved = false;               // path is in the handler's reserved names
    bool reported = false;               // its one line is written

    void release()
    {
        if (std::exchange(reserved, false))
            handler->m_reserved.erase(path);
    }

    // A failed download leaves nothing of its own behind. Only the files the
    // engine created for it are removed, and only while they are still those
    // files: a name that was free when the download was given it may have
    // been taken by the user since.
    void remove_own_files()
    {
        const std::optional<FileIdentity> own = std::exchange(created, std::nullopt);
        if (!own)
            return;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && (FileIdentity::of(info) == own || FileIdentity::of(info) == partial))
            unlink(path.c_str());
        auto partial_file = partial_path(path);
        if (lstat(partial_file.c_str(), &info) == 0 && FileIdentity::of(info) == partial)
            unlink(partial_file.c_str());
    }

    void note_partial_file()
    {
        struct stat info;
        auto partial_file = partial_path(path);
        if (!partial && created && lstat(partial_file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            partial = FileIdentity::of(info);
    }

    void report_failure(const char* why)
    {
        if (std::exchange(reported, true))
            return;
        std::fprintf(stderr, "download failed: %s: %s\n", path.empty() ? "(no file)" : path.c_str(), why);
        tell({path, name(), why});
    }

    void report_saved()
    {
        if (std::exchange(reported, true))
            return;
        std::fprintf(stderr, "download saved: %s\n", path.c_str());
        tell({path, name(), {}});
    }

    // The engine fetches a download's bytes in its network process, which
    // knows nothing of the shell's scheme: it fails every download of the
    // shell's own pages before giving it a place. The shell has those bytes
    // and writes them itself, under the same rules: a free name, never
    // through a link, nothing left of a failure.
    void save(GBytes* bytes)
    {
        auto free = handler->free_path(requested);
        if (!free) {
            path = join(downloads_folder(), requested);
            report_failure("no free file name");
            return;
        }
        path = *free;
        OwnedFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        struct stat info;
        if (!file || fstat(file.get(), &info) != 0) {
            report_failure(g_strerror(errno));
            return;
        }
        created = FileIdentity::of(info);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (auto written = os::write_all(file.get(), {data, size}); !written) {
            remove_own_files();
            report_failure(g_strerror(written.error()));
            return;
        }
        // Done: nothing is left for the program's end to take back.
        handler->m_running.erase(this);
        report_saved();
    }

    std::string name() const
    {
        if (path.empty())
            return requested;
        g_autofree char* base = g_path_get_basename(path.c_str());
        return base;
    }

    void tell(const Outcome& outcome)
    {
        if (!handler->m_reporter)
            return;
        g_autoptr(WebKitWebView) from = WEBKIT_WEB_VIEW(g_weak_ref_get(&view));
        handler->m_reporter(from, outcome);
    }
};

DownloadHandler::DownloadHandler(WebKitWebContext* web_context, OwnFiles own_files) : m_own_files(std::move(own_files))
{
    g_signal_connect(web_context, "download-started", G_CALLBACK(on_started), this);
}

void DownloadHandler::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    auto* state = new Download;
    state->handler = static_cast<DownloadHandler*>(self);
    g_weak_ref_init(&state->view, webkit_download_get_web_view(download));
    state->requested = requested_name(download);
    state->handler->m_running.insert(state);
    // The state goes with the download object; the signals below are its own.
    g_object_set_data_full(G_OBJECT(download), "velmo-download", state, [](gpointer data) {
        auto* owned = static_cast<Download*>(data);
        owned->release();
        owned->handler->m_running.erase(owned);
        g_weak_ref_clear(&owned->view);
        delete owned;
    });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), state);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), state);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

gboolean DownloadHandler::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    const auto name = plain_file_name(suggested ? suggested : "");
    auto free = state->handler->free_path(name);
    if (!free) {
        state->path = join(downloads_folder(), name);
        state->report_failure("no free file name");
        webkit_download_cancel(download);
        return TRUE;
    }
    state->path = *free;
    state->handler->m_reserved.insert(state->path);
    state->reserved = true;
    // With overwriting allowed the engine would replace a file that appears
    // at this path before it creates its own; without, it refuses.
    webkit_download_set_allow_overwrite(download, FALSE);
    g_autofree char* uri = g_filename_to_uri(state->path.c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri);
    return TRUE;
}

std::optional<std::string> DownloadHandler::free_path(const std::string& name) const
{
    const auto directory = downloads_folder();
    auto free_name = first_free_file_name(name, [&](const std::string& candidate) {
        auto path = join(directory, candidate);
        return m_reserved.contains(path) || path_in_use(path) || path_in_use(partial_path(path));
    });
    if (!free_name)
        return std::nullopt;
    return join(directory, *free_name);
}

void DownloadHandler::on_created_destination(WebKitDownload*, gchar*, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    struct stat info;
    if (lstat(state->path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        state->created = FileIdentity::of(info);
    // The file holds the name from now on.
    state->release();
}

void DownloadHandler::on_received_data(WebKitDownload*, guint64, gpointer data)
{
    static_cast<Download*>(data)->note_partial_file();
}

void DownloadHandler::on_failed(WebKitDownload* download, GError* error, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    if (state->path.empty()
        && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        WebKitURIRequest* request = webkit_download_get_request(download);
        g_autoptr(GBytes) own = state->handler->m_own_files(request ? webkit_uri_request_get_uri(request) : nullptr);
        if (own) {
            state->save(own);
            return;
        }
    }
    state->remove_own_files();
    state->release();
    state->report_failure(error ? error->message : "unknown error");
}

void DownloadHandler::on_finished(WebKitDownload* download, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    if (!state->reported && cut_short(download)) {
        state->remove_own_files();
        state->report_failure("the transfer ended before the whole file had come");
    }
    state->release();
    state->handler->m_running.erase(state);
    state->report_saved();
}

void DownloadHandler::discard_unfinished()
{
    m_reporter = nullptr;
    for (auto* state : std::exchange(m_running, {})) {
        if (state->path.empty())
            continue; // nothing was written, nothing is said
        state->remove_own_files();
        state->report_failure("the program ended before the download was finished");
    }
}

} // namespace velmo::shell
