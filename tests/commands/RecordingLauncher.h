#pragma once

#include "base/FileIdentity.h"
#include "os/ProcessLauncher.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velmo::testing {

// Stands in for process creation: records every start and wait, and gives
// each program the outcome a test chooses.
class RecordingLauncher : public os::ProcessLauncher {
public:
    struct Start {
        std::vector<std::string> argv;
        bool search_path = false;
        os::ChildOutput output = os::ChildOutput::Inherit;
        bool started = false;
        bool waited = false;
        // The file at the request's program descriptor, when it had one.
        std::optional<FileIdentity> program;
    };

    struct Outcome {
        int start_error = 0; // errno of a failed start; 0 starts the child
        int wait_status = 0; // as waitpid reports it
    };

    static constexpr int exit_status(int code) { return code << 8; }
    static constexpr int killed_by(int signal) { return signal; }

    // "which" finds the engine (exit 0), reports none (exit 1), or is missing.
    static Outcome engine_present(const std::vector<std::string>&) { return {}; }
    static Outcome no_engine(const std::vector<std::string>& argv)
    {
        return argv[0] == "which" ? Outcome {0, exit_status(1)} : Outcome {};
    }

    Result<pid_t, int> spawn(const os::SpawnRequest& request) override
    {
        const Outcome outcome = outcome_of(request.argv);
        std::optional<FileIdentity> program;
        struct stat status {};
        if (request.program_fd >= 0 && ::fstat(request.program_fd, &status) == 0)
            program = FileIdentity::of(status);
        starts.push_back({request.argv, request.search_path, request.output, outcome.start_error == 0, false, program});
        if (outcome.start_error != 0)
            return fail(outcome.start_error);
        return first_pid + static_cast<pid_t>(starts.size() - 1);
    }

    Result<int, int> wait(pid_t pid) override
    {
        Start& start = starts.at(static_cast<std::size_t>(pid - first_pid));
        start.waited = true;
        return outcome_of(start.argv).wait_status;
    }

    // The pid that the start at `index` was given.
    static pid_t pid_of(std::size_t index) { return first_pid + static_cast<pid_t>(index); }

    std::function<Outcome(const std::vector<std::string>&)> outcome_of = engine_present;
    std::vector<Start> starts;

private:
    static constexpr pid_t first_pid = 4000;
};

} // namespace velmo::testing
