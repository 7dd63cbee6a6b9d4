#pragma once

#include "base/FileIdentity.h"
#include "base/OwnedFd.h"
#include "base/Result.h"

#include <string>
#include <string_view>

namespace velmo::commands {

// The staging directory is where an installer that a page sends is written
// and checked before it is started.

// "$TMPDIR/velmo-update", or "/tmp/velmo-update" when TMPDIR is unset or
// empty. Read at every call: the directory is decided when a download begins.
std::string staging_directory_path();

// `directory` joined with the single component `name`.
std::string join_path(std::string_view directory, std::string_view name);

// Whether a missing staging directory, and missing directories above it,
// are made.
enum class MissingDirectories { Create, Fail };

// Opens the staging directory, making it (and missing parents) first when
// asked. The default place is the world-writable /tmp, where another user
// may have made the directory first or put a link in its place, and TMPDIR
// may name any place at all. So the directory is accepted only as a real
// directory owned by us that nobody else may enter, and only when nobody but
// root and us can rename or replace anything on the way to it: every
// directory from "/" down to its parent must belong to root or to us, and
// must not be writable by group or others unless it is sticky; a symbolic
// link on the way is followed only when it belongs to root or to us.
// Otherwise EACCES, or the errno of the call that failed (anything but a
// directory in its place gives EEXIST when it was to be made, ENOTDIR when
// not). Errors are errno values.
Result<OwnedFd, int> open_staging_directory(const std::string& path,
                                            MissingDirectories missing = MissingDirectories::Create);

// Where a download is staged: the directory and the path it was opened by.
struct StagingDirectory {
    std::string path;
    OwnedFd directory;
};

// Opens, making it first when missing, the directory where a download
// begins: staging_directory_path(), unless that name belongs to another
// user, as it may in a shared /tmp, where anyone can take it first. The
// user's own "$XDG_RUNTIME_DIR/velmo-update" is then used instead, under the
// same checks, so that nobody can stop another's updates; without an
// absolute XDG_RUNTIME_DIR the download fails as the name's owner made it
// fail. Errors are errno values.
Result<StagingDirectory, int> open_download_directory();

// Creates `name` in `directory` as a new empty file, replacing whatever the
// name held. A link planted under that name is removed, never followed, so
// no file elsewhere is truncated or written. Errors are errno values.
Result<FileIdentity, int> create_empty_file(const OwnedFd& directory, const std::string& name);

// Opens the installer at `path` for reading, through the same checks of its
// directory as open_staging_directory and without following a link in
// place of the file. What the descriptor shows is what gets started.
// Errors are errno values.
Result<OwnedFd, int> open_staged_installer(const std::string& path);

} // namespace velmo::commands
