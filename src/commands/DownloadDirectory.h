#pragma once

#include "base/Result.h"
#include "commands/OwnedFd.h"
#include "commands/UpdateSlot.h"

#include <string>
#include <string_view>

namespace velmo::commands {

// "$TMPDIR/velmo-update", or "/tmp/velmo-update" when TMPDIR is unset or
// empty. Read at every call: the directory is decided when a download begins.
std::string download_directory_path();

// `directory` joined with the single component `name`.
std::string join_path(std::string_view directory, std::string_view name);

// Creates the download directory (and missing parents) and opens it. The
// default place is the world-writable /tmp, where another user may have made
// the directory first or put a link in its place, so it is accepted only as a
// real directory owned by us that nobody else may enter; otherwise EACCES, or
// the errno of the call that failed (a symbolic link gives ENOTDIR on Linux).
// Errors are errno values.
Result<OwnedFd, int> open_download_directory(const std::string& path);

// Creates `name` in `directory` as a new empty file, replacing whatever the
// name held. A link planted under that name is removed, never followed, so
// no file elsewhere is truncated or written. Errors are errno values.
Result<FileIdentity, int> create_empty_file(const OwnedFd& directory, const std::string& name);

} // namespace velmo::commands
