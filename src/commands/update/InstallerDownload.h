#pragma once

#include "api/Application.h"
#include "base/Result.h"
#include "commands/update/UpdateSlot.h"
#include "os/FileWriter.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::commands {

// Starts a download: creates an empty installer file under the sanitised
// `filename` in the staging directory and makes it the slot's download, of
// announced size `total` (0: none). Returns the file's path as text.
// Refused, before any file is touched, once the slot is sealed.
Result<std::string> begin_download(UpdateSlot& slot, std::string_view filename, std::uint64_t total);

// Appends the base64 `data` to the download in progress, then emits one
// progress event. Returns the bytes received since the download began. What
// a chunk that fails wrote is cut off again; should that fail too, it is cut
// before the next chunk is written, so a count returned is always true of
// the file.
Result<std::uint64_t> store_chunk(api::Application& app, UpdateSlot& slot, std::string_view data);
Result<std::uint64_t> store_chunk(api::Application& app, UpdateSlot& slot, std::string_view data,
                                  os::FileWriter& writer);

} // namespace velmo::commands
