#pragma once

#include "base/Environment.h"
#include "base/Result.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velmo::os {

// How a child's standard output and error are connected. Standard input is
// always inherited.
enum class ChildOutput { Inherit, Null };

// A child starts with descriptors 0, 1 and 2 only, whatever else the shell
// (or a library inside it) has open, close-on-exec or not.
struct SpawnRequest {
    std::vector<std::string> argv; // argv[0] is the program
    bool search_path = false;      // resolve argv[0] through PATH
    ChildOutput output = ChildOutput::Inherit;
    // When set, the program is the file open at this descriptor (borrowed,
    // close-on-exec), and argv[0] is only the name it is given. That is how
    // a file that was checked through its descriptor is started without a
    // second look-up by name. The file must be a binary: a script started
    // this way could not read itself and fails with ENOENT.
    int program_fd = -1;
};

// The seam in front of process creation, so that tests can record argument
// vectors and make starts fail. Errors are errno values.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual Result<pid_t, int> spawn(const SpawnRequest&) = 0;
    // Waits for `pid` (retrying on EINTR) and returns its wait status.
    virtual Result<int, int> wait(pid_t pid) = 0;
};

// posix_spawn / posix_spawnp, or vfork and execveat for a program descriptor;
// waitpid. Every program it starts gets `environment` (which outlives the
// launcher), whatever this process's own environment is by then.
std::unique_ptr<ProcessLauncher> system_launcher_with(const Environment& environment);

// What the commands start their programs with: every one of them is the
// user's (speech, the installers), so each gets the user's environment.
ProcessLauncher& system_launcher();

} // namespace velmo::os
