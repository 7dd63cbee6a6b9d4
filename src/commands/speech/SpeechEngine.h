#pragma once

#include "os/ProcessLauncher.h"

#include <optional>
#include <string>

namespace velmo::commands {

// The speech dispatcher's command-line client, always run by bare name so
// that PATH decides which one.
inline constexpr const char* speech_client = "spd-say";

// Asks "which" whether the client is on PATH: the client's name when "which"
// ran and exited with 0, nothing otherwise ("which" missing or killed too).
// Waits for "which"; its output goes to the null device.
std::optional<std::string> find_speech_engine(os::ProcessLauncher& launcher);

// Silences whatever the client is speaking ("spd-say -C", all streams
// inherited) and waits for it. Its outcome does not matter: there may be
// nothing to silence.
void cancel_speech(os::ProcessLauncher& launcher);

// Whether speech is available, probed once and then remembered, so that the
// answer a page sees stays the same for the life of the shell.
// Used on the main thread only.
class SpeechAvailability {
public:
    bool available(os::ProcessLauncher& launcher);

private:
    bool m_probed = false;
    bool m_available = false;
};

// The process-wide cache.
SpeechAvailability& speech_availability();

} // namespace velmo::commands
