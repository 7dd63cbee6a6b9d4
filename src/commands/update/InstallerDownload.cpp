#include "commands/update/InstallerDownload.h"

#include "base/OwnedFd.h"
#include "base/Utf8.h"
#include "commands/ProcessLauncher.h"
#include "commands/update/Base64.h"
#include "commands/update/InstallerName.h"
#include "commands/update/StagingDirectory.h"
#include "commands/update/UpdateProgress.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::commands {

namespace {

// Bytes beyond `received` were never counted: what a failed chunk wrote when
// cutting it off failed too. They go before anything is appended after them.
Result<Done, int> cut_uncounted_bytes(FileWriter& writer, int fd, std::uint64_t received)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(errno);
    if (static_cast<std::uint64_t>(status.st_size) > received)
        return cut_to(writer, fd, received);
    return Done {};
}

// Writes all of `bytes` at the end of the file, which holds `received`
// bytes, or none of them: a write that fails part-way is cut off again, so
// that the page may send the chunk once more. Should the cut fail as well,
// the next chunk makes it first; the error is the write's, which is what
// the page can do something about.
Result<Done, int> append_whole(FileWriter& writer, int fd, std::uint64_t received, std::string_view bytes)
{
    if (Result<Done, int> clean = cut_uncounted_bytes(writer, fd, received); !clean)
        return clean;
    Result<Done, int> written = write_all(writer, fd, bytes);
    if (!written)
        (void)cut_to(writer, fd, received);
    return written;
}

} // namespace

Result<std::string> begin_download(UpdateSlot& slot, std::string_view filename, std::uint64_t total)
{
    Result<InstallerName> name = sanitise_installer_name(filename);
    if (!name)
        return fail(name.error());

    const std::string directory_path = staging_directory_path();
    Result<FileIdentity, int> file = [&]() -> Result<FileIdentity, int> {
        Result<OwnedFd, int> directory = open_staging_directory(directory_path);
        if (!directory)
            return fail(directory.error());
        return create_empty_file(*directory, name->name);
    }();
    if (!file)
        return fail(system_error_text(file.error()));

    std::string path = join_path(directory_path, name->name);
    std::string text = scrub_utf8(path);
    Result<UpdateSlot::Access> access = slot.lock();
    if (!access)
        return fail(access.error());
    access->record() = UpdateSlot::Record {std::move(path), total, 0, *file};
    return text;
}

Result<std::uint64_t> store_chunk(api::Application& app, UpdateSlot& slot, std::string_view data)
{
    return store_chunk(app, slot, data, system_file_writer());
}

Result<std::uint64_t> store_chunk(api::Application& app, UpdateSlot& slot, std::string_view data,
                                  FileWriter& writer)
{
    Result<std::string> bytes = decode_base64(data);
    if (!bytes)
        return fail(bytes.error());

    UpdateProgress progress;
    {
        // Held through the write, so that two chunks never interleave in the
        // file and `received` always counts what was appended.
        Result<UpdateSlot::Access> access = slot.lock();
        if (!access)
            return fail(access.error());
        UpdateSlot::Record& record = access->record();
        if (!record.path)
            return fail(std::string("no download in progress"));

        // Not O_CREAT: a file removed since begin stays removed.
        OwnedFd file(::open(record.path->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (!file)
            return fail(system_error_text(errno));
        if (Result<Done, int> written = append_whole(writer, file.get(), record.received, *bytes); !written)
            return fail(system_error_text(written.error()));
        file.reset();

        record.received += bytes->size();
        progress = UpdateProgress {record.received, record.total};
    }

    // After the lock: a listener may call back into the shell. A failure to
    // emit changes nothing about the chunk.
    (void)app.emit(kUpdateProgressEvent, progress.to_json());
    return progress.received;
}

} // namespace velmo::commands
