#include "commands/speech/SpeechEngine.h"

#include <sys/wait.h>

namespace velmo::commands {

std::optional<std::string> find_speech_engine(os::ProcessLauncher& launcher)
{
    auto pid = launcher.spawn({{"which", speech_client}, true, os::ChildOutput::Null});
    if (!pid)
        return std::nullopt;
    auto status = launcher.wait(*pid);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    return std::string(speech_client);
}

void cancel_speech(os::ProcessLauncher& launcher)
{
    auto pid = launcher.spawn({{speech_client, "-C"}, true, os::ChildOutput::Inherit});
    if (pid)
        (void)launcher.wait(*pid);
}

bool SpeechAvailability::available(os::ProcessLauncher& launcher)
{
    if (!m_probed) {
        m_available = find_speech_engine(launcher).has_value();
        m_probed = true;
    }
    return m_available;
}

SpeechAvailability& speech_availability()
{
    static SpeechAvailability cache;
    return cache;
}

} // namespace velmo::commands
