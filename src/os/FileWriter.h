#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmo::os {

// The seam in front of write(2) and ftruncate(2), so that tests can make
// writes short, interrupted or failing, and cuts fail. Errors are errno
// values.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Writes at most `size` bytes; returns how many were written.
    virtual Result<std::size_t, int> write(int fd, const char* data, std::size_t size) = 0;
    // Sets the length of the file open at `fd` to `size` bytes.
    virtual Result<Done, int> truncate(int fd, std::uint64_t size) = 0;
};

FileWriter& system_file_writer();

// Writes all of `bytes`, continuing after short writes and EINTR. On failure
// part of the bytes may already be written.
Result<Done, int> write_all(FileWriter& writer, int fd, std::string_view bytes);

// Cuts the file open at `fd` back to its first `size` bytes, again after EINTR.
Result<Done, int> cut_to(FileWriter& writer, int fd, std::uint64_t size);

} // namespace velmo::os
