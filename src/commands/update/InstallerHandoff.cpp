#include "commands/update/InstallerHandoff.h"

#include "base/Utf8.h"
#include "commands/update/ExitTimer.h"
#include "commands/update/InstallerName.h"
#include "commands/update/StagingDirectory.h"
#include "os/SystemError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::commands {

namespace {

// Also what a file that someone else changed or replaced gets.
constexpr std::string_view kIncompleteDownload = "incomplete download";

// The installer as it is now, opened through the checked staging directory.
// Complete when it is still the regular file that begin created, and it holds
// exactly the bytes the chunks stored. Empty when it is not.
OwnedFd open_complete(const UpdateSlot::Record& download)
{
    Result<OwnedFd, int> file = open_staged_installer(*download.path);
    if (!file)
        return {};
    struct stat status {};
    if (::fstat(file->get(), &status) != 0)
        return {};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (S_ISREG(status.st_mode) && FileIdentity::of(status) == download.file && size != 0 && size == download.received)
        return std::move(*file);
    return {};
}

std::string_view file_name(std::string_view path)
{
    std::size_t separator = path.find_last_of('/');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Best effort: if the bits cannot be set, the start reports why it failed.
void make_executable(const OwnedFd& file)
{
    while (::fchmod(file.get(), 0755) != 0 && errno == EINTR) {
    }
}

// What the name's ending says to start. Anything that is not an installer to
// run directly goes to the desktop's opener.
InstallerKind launch_kind(const std::string& path)
{
    return installer_kind(scrub_utf8(file_name(path))).value_or(InstallerKind::Deb);
}

// A real AppImage is an ELF binary. Anything else under that name, a script
// say, cannot be started from a descriptor: it would see the descriptor's
// /dev/fd name as $0, and nothing at all once that is closed on exec.
bool is_elf(const OwnedFd& file)
{
    char magic[4] = {};
    // clang-format off
    return ::pread(file.get(), magic, sizeof magic, 0) == sizeof magic && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    // clang-format on
}

// An ELF AppImage is started from the descriptor that was checked. Whatever
// is started by its path must find the same file under it; see
// still_named_by.
os::SpawnRequest launch_request(const std::string& path, InstallerKind kind, const OwnedFd& file)
{
    os::SpawnRequest request;
    request.output = os::ChildOutput::Null;
    switch (kind) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
        request.argv = {path, "/S", "/UPDATE", "/R"};
        break;
    case InstallerKind::AppImage:
        request.argv = {path};
        if (is_elf(file))
            request.program_fd = file.get();
        break;
    case InstallerKind::Deb:
        request.argv = {"xdg-open", path};
        request.search_path = true;
        break;
    }
    return request;
}

// Whether `path`, looked up as begin made it, still names the file open at
// `file`. A start by path looks the file up once more: asked just before it,
// so that what starts is the file that was checked, however long reading a
// large one for its signature took. (Only root and we can change the
// staging directory and the ones above it, and once a checked installer is
// started the slot is sealed, so that no later command of ours does.)
bool still_named_by(const std::string& path, const OwnedFd& file)
{
    Result<OwnedFd, int> named = open_staged_installer(path);
    struct stat named_status {};
    struct stat file_status {};
    return named && ::fstat(named->get(), &named_status) == 0 && ::fstat(file.get(), &file_status) == 0
        && FileIdentity::of(named_status) == FileIdentity::of(file_status);
}

// A signed installer was started from the slot's file: an opener or script
// reads it by its path after we return, so a page may no longer rewrite it.
// Without a key whatever the page sends is started anyway, and nothing is
// sealed. A poisoned slot refuses every write already.
void seal(UpdateSlot& slot)
{
    if (Result<UpdateSlot::Access> access = slot.lock())
        access->record().sealed = true;
}

Result<UpdateSlot::Record> read_download(UpdateSlot& slot)
{
    Result<UpdateSlot::Access> access = slot.lock();
    if (!access)
        return fail(access.error());
    if (!access->record().path)
        return fail(std::string("no download in progress"));
    return access->record();
}

} // namespace

Result<std::string> install_update(const api::AppHandle& app, UpdateSlot& slot, os::ProcessLauncher& launcher,
                                   const std::shared_ptr<os::Clock>& clock, const SignatureCheck* signature_check)
{
    Result<UpdateSlot::Record> download = read_download(slot);
    if (!download)
        return fail(download.error());
    const OwnedFd file = open_complete(*download);
    if (!file)
        return fail(std::string(kIncompleteDownload));
    if (download->total != 0 && download->received != download->total)
        return fail(std::string("size mismatch"));
    // After the completeness test, so that a download that is not finished
    // says so whatever its signature; read from the descriptor that is
    // started, or whose path is checked below.
    // The trusted comment it returns is the vendor's word on what the
    // installer is; nothing shows or logs it.
    if (signature_check) {
        Result<std::string> verified = verify_installer_signature(
            signature_check->key, signature_check->signature, file.get(), download->received, signature_check->reader);
        if (!verified)
            return fail(verified.error());
        if (!is_update(*verified, signature_check->running))
            return fail(std::string(kNotAnUpdate));
    }

    const std::string& path = *download->path;
    const InstallerKind kind = launch_kind(path);
    const os::SpawnRequest request = launch_request(path, kind, file);
    if (request.program_fd < 0 && !still_named_by(path, file))
        return fail(std::string(kIncompleteDownload));
    if (kind == InstallerKind::AppImage)
        make_executable(file);

    // No descriptor of the shell writes to the file any more (chunks close
    // theirs before they return, `file` is read-only), so exec cannot fail
    // with ETXTBSY.
    Result<pid_t, int> child = launcher.spawn(request);
    if (!child)
        return fail(os::system_error_text(child.error()));
    app->watch_child(*child, {});
    if (signature_check)
        seal(slot);
    start_exit_timer(app, clock);
    return scrub_utf8(path);
}

} // namespace velmo::commands
