#pragma once

#include "base/Result.h"
#include "commands/CommandArguments.h"
#include "commands/ProcessLauncher.h"
#include "commands/speech/SpeechEngine.h"
#include "api/Application.h"

namespace velmo::commands {

// The bodies of the three speech commands. None keeps track of the speaking
// processes: a new utterance or a stop silences the old one through the
// client's cancel option, never by signalling it.

// Whether a speech engine is present, as first probed in this process.
bool tts_available(ProcessLauncher& launcher, SpeechAvailability& availability);

// Replaces current speech with the first 400 code points of the text.
// Fails with "no tts backend", or with the system's text when the client
// cannot be started. A blank text succeeds without touching current speech.
Result<Done> tts_speak(shell::Application& app, ProcessLauncher& launcher, const SpeakArguments& request);

// Silences speech, if there is an engine at all.
void tts_stop(ProcessLauncher& launcher);

} // namespace velmo::commands
