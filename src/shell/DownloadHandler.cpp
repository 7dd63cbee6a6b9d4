#include "shell/DownloadHandler.h"

#include "shell/DownloadNames.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmo::shell {

namespace {

std::string download_directory()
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

std::string join(const std::string& directory, const std::string& name)
{
    char* path = g_build_filename(directory.c_str(), name.c_str(), nullptr);
    std::string joined(path);
    g_free(path);
    return joined;
}

} // namespace

// What the handler knows of one download, from its start to its end.
struct DownloadHandler::Download {
    DownloadHandler* handler = nullptr;
    std::string path;      // the destination given to the engine
    bool created = false;  // the engine created the file at path
    dev_t device = 0;      // ... and this is it
    ino_t inode = 0;
    bool reserved = false; // path is in the handler's reserved names
    bool reported = false; // its one line is written

    void release()
    {
        if (std::exchange(reserved, false))
            handler->m_reserved.erase(path);
    }
};

DownloadHandler::DownloadHandler(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void DownloadHandler::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    auto* state = new Download;
    state->handler = static_cast<DownloadHandler*>(self);
    // The state goes with the download object; the signals below are its own.
    g_object_set_data_full(G_OBJECT(download), "velmo-download", state, [](gpointer data) {
        auto* state = static_cast<Download*>(data);
        state->release();
        delete state;
    });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), state);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

gboolean DownloadHandler::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    auto& reserved = state->handler->m_reserved;
    const auto directory = download_directory();
    const auto name = plain_file_name(suggested ? suggested : "");
    auto free_name = first_free_file_name(name, [&](const std::string& candidate) {
        auto path = join(directory, candidate);
        return reserved.contains(path) || path_in_use(path);
    });
    if (!free_name) {
        state->path = join(directory, name);
        std::fprintf(stderr, "download failed: %s: no free file name\n", state->path.c_str());
        state->reported = true;
        webkit_download_cancel(download);
        return TRUE;
    }
    state->path = join(directory, *free_name);
    reserved.insert(state->path);
    state->reserved = true;
    // With overwriting allowed the engine would replace a file that appears
    // at this path before it creates its own; without, it refuses.
    webkit_download_set_allow_overwrite(download, FALSE);
    char* uri = g_filename_to_uri(state->path.c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void DownloadHandler::on_created_destination(WebKitDownload*, gchar*, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    struct stat info;
    if (lstat(state->path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        state->created = true;
        state->device = info.st_dev;
        state->inode = info.st_ino;
    }
    // The file holds the name from now on.
    state->release();
}

void DownloadHandler::on_failed(WebKitDownload*, GError* error, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    // A failed download leaves nothing of its own behind. Only the file the
    // engine created for it is removed, and only while it is still that file.
    struct stat info;
    if (state->created && lstat(state->path.c_str(), &info) == 0 && info.st_dev == state->device
        && info.st_ino == state->inode)
        unlink(state->path.c_str());
    state->created = false;
    state->release();
    if (state->reported)
        return;
    state->reported = true;
    const char* what = state->path.empty() ? "(no file)" : state->path.c_str();
    std::fprintf(stderr, "download failed: %s: %s\n", what, error ? error->message : "unknown error");
}

void DownloadHandler::on_finished(WebKitDownload*, gpointer data)
{
    auto* state = static_cast<Download*>(data);
    state->release();
    if (state->reported)
        return;
    state->reported = true;
    std::fprintf(stderr, "download saved: %s\n", state->path.c_str());
}

} // namespace velmo::shell
