#pragma once

#include "api/Application.h"
#include "base/Result.h"
#include "commands/speech/SpeechArguments.h"
#include "commands/speech/SpeechEngine.h"
#include "os/ProcessLauncher.h"

namespace velmo::commands {

// The bodies of the three speech commands. None keeps track of the speaking
// processes: a new utterance or a stop silences the old one through the
// client's cancel option, never by signalling it.

// Whether a speech engine is present, as first probed in this process.
bool is_speech_available(os::ProcessLauncher& launcher, SpeechAvailability& availability);

// Replaces current speech with the first 400 code points of the text.
// Fails with "no tts backend", or with the system's text when the client
// cannot be started. A blank text succeeds without touching current speech.
Result<Done> speak_text(api::Application& app, os::ProcessLauncher& launcher, const SpeakArguments& request);

// Silences speech, if there is an engine at all.
void stop_speech(os::ProcessLauncher& launcher);

} // namespace velmo::commands
