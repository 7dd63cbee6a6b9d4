#include "base/ExecutablePath.h"

#include "base/Result.h"

#include <filesystem>
#include <system_error>

namespace velmo {

std::string beside_executable(std::string_view relative)
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        broken_invariant("the running executable cannot be found through /proc/self/exe");
    // Lexically, as the directory's own name would be read: a link inside
    // the tree is not followed out of it.
    return (executable.parent_path() / relative).lexically_normal().string();
}

} // namespace velmo
