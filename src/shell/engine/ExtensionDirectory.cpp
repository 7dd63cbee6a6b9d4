/*
 * Finds the extension's and the media plugin's directories through beside_executable, and checks
 * that the extension's module exists as a regular file.
 */
#include "shell/engine/ExtensionDirectory.h"

#include "base/ExecutablePath.h"
#include "base/Result.h"
#include "os/SystemError.h"

#include <cerrno>
#include <sys/stat.h>

namespace velmo::shell {

std::string extension_directory()
{
    return beside_executable(kExtensionRelativeDirectory);
}

std::string media_plugin_directory()
{
    return beside_executable(kMediaPluginRelativeDirectory);
}

Result<Done> require_extension()
{
    const std::string module = extension_directory() + "/" + std::string(kExtensionFile);
    struct stat status {};
    if (stat(module.c_str(), &status) != 0) {
        // Kept at once, since building the message may change errno.
        int error = errno;
        return fail("the web-process extension " + module + " cannot be found: " + os::system_error_text(error));
    }
    // stat follows symbolic links, so a link to a regular file passes and a directory does not.
    if (!S_ISREG(status.st_mode))
        return fail("the web-process extension " + module + " is not a regular file");
    return Done {};
}

} // namespace velmo::shell
