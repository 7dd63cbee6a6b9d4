#include "shell/engine/ExtensionDirectory.h"

#include "base/Result.h"
#include "base/SystemError.h"

#include <glib.h>

#include <cerrno>
#include <sys/stat.h>

namespace velmo::shell {

std::string extension_directory()
{
    return beside_executable(std::string(kExtensionRelativeDirectory).c_str());
}

Result<Done> require_extension()
{
    const std::string module = extension_directory() + "/" + std::string(kExtensionFile);
    struct stat status {};
    if (stat(module.c_str(), &status) != 0) {
        return fail("the web-process extension " + module + " cannot be found: " + system_error_text(errno));
    }
    if (!S_ISREG(status.st_mode))
        return fail("the web-process extension " + module + " is not a regular file");
    return Done {};
}

std::string beside_executable(const char* relative)
{
    g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (!executable)
        broken_invariant("the running executable cannot be found through /proc/self/exe");
    g_autofree char* bin = g_path_get_dirname(executable);
    g_autofree char* joined = g_build_filename(bin, relative, nullptr);
    g_autofree char* canonical = g_canonicalize_filename(joined, nullptr);
    return std::string(canonical);
}

} // namespace velmo::shell
