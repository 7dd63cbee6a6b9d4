#include "commands/update/InstallerDownload.h"

#include "base/OwnedFd.h"
#include "base/Utf8.h"
#include "commands/update/Base64.h"
#include "commands/update/InstallerName.h"
#include "commands/update/StagingDirectory.h"
#include "commands/update/UpdateProgress.h"
#include "os/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::commands {

namespace {

// Writes all of `bytes` at the end of the file, which holds the download's
// `received` bytes, or none of them: a write that fails part-way is cut off
// again, so that the page may send the chunk once more. Should the cut fail
// as well, the bytes beyond `received` were never counted and go before
// anything is appended after them; the error is the write's, which is what
// the page can do something about.
//
// Only the file that begin created is ever cut. Another file under its name
// (a hard link someone put there) is appended to, as any file would be, and
// install refuses it; its own bytes are not ours to remove.
Result<Done, int> append_whole(os::FileWriter& writer, int fd, const UpdateSlot::Record& download,
                               std::string_view bytes)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(errno);
    const bool ours = FileIdentity::of(status) == download.file;
    if (ours && static_cast<std::uint64_t>(status.st_size) > download.received) {
        if (Result<Done, int> clean = os::cut_to(writer, fd, download.received); !clean)
            return clean;
    }
    Result<Done, int> written = os::write_all(writer, fd, bytes);
    if (!written && ours)
        (void)os::cut_to(writer, fd, download.received);
    return written;
}

constexpr std::string_view kInstallerStarted = "installer already started";

Result<Done> refuse_when_sealed(UpdateSlot& slot)
{
    Result<UpdateSlot::Access> access = slot.lock();
    if (!access)
        return fail(access.error());
    if (access->record().sealed)
        return fail(std::string(kInstallerStarted));
    return Done {};
}

} // namespace

Result<std::string> begin_download(UpdateSlot& slot, std::string_view filename, std::uint64_t total)
{
    Result<InstallerName> name = sanitise_installer_name(filename);
    if (!name)
        return fail(name.error());

    // Before the file is created: the sanitised name may be that of the
    // installer already started.
    if (Result<Done> open = refuse_when_sealed(slot); !open)
        return fail(open.error());

    Result<StagingDirectory, int> directory = open_download_directory();
    if (!directory)
        return fail(os::system_error_text(directory.error()));
    Result<FileIdentity, int> file = create_empty_file(directory->directory, name->name);
    if (!file)
        return fail(os::system_error_text(file.error()));

    std::string path = join_path(directory->path, name->name);
    std::string text = scrub_utf8(path);
    Result<UpdateSlot::Access> access = slot.lock();
    if (!access)
        return fail(access.error());
    access->record() = UpdateSlot::Record {std::move(path), total, 0, *file};
    return text;
}

Result<std::uint64_t> store_chunk(api::Application& app, UpdateSlot& slot, std::string_view data)
{
    return store_chunk(app, slot, data, os::system_file_writer());
}

Result<std::uint64_t> store_chunk(api::Application& app, UpdateSlot& slot, std::string_view data,
                                  os::FileWriter& writer)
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
        if (record.sealed)
            return fail(std::string(kInstallerStarted));

        // Not O_CREAT: a file removed since begin stays removed.
        OwnedFd file(::open(record.path->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (!file)
            return fail(os::system_error_text(errno));
        if (Result<Done, int> written = append_whole(writer, file.get(), record, *bytes); !written)
            return fail(os::system_error_text(written.error()));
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
