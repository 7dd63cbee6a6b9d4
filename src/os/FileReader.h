#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>

namespace velmo::os {

// The seam in front of pread(2), so that tests can make reads short,
// interrupted or failing. Errors are errno values.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Reads at most `size` bytes at `offset`, leaving the descriptor's file
    // offset where it was; returns how many were read, 0 at the end of the file.
    virtual Result<std::size_t, int> read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) = 0;
};

FileReader& system_file_reader();

// Reads `size` bytes at `offset`, continuing after short reads and EINTR.
// Returns fewer only when the file ends first.
Result<std::size_t, int> read_fully_at(FileReader& reader, int fd, char* buffer, std::size_t size,
                                       std::uint64_t offset);

} // namespace velmo::os
