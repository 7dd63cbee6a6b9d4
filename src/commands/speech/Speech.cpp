#include "commands/speech/Speech.h"

#include "commands/speech/SpeechOptions.h"
#include "commands/speech/SpeechText.h"
#include "os/SystemError.h"

namespace velmo::commands {

bool is_speech_available(os::ProcessLauncher& launcher, SpeechAvailability& availability)
{
    return availability.available(launcher);
}

Result<Done> speak_text(api::Application& app, os::ProcessLauncher& launcher, const SpeakArguments& request)
{
    // The probe comes first, so a page learns of a missing engine even when
    // it sends nothing to say.
    if (!find_speech_engine(launcher))
        return fail(std::string("no tts backend"));

    const std::string_view text = first_code_points(request.text, longest_spoken_text);
    if (is_blank(text))
        return Done {};

    cancel_speech(launcher);
    auto pid = launcher.spawn({speak_argv(text, request.lang, request.rate), true, os::ChildOutput::Null});
    if (!pid)
        return fail(os::system_error_text(pid.error()));
    // Nobody waits for the speaking process; the shell reaps it when it ends.
    app.watch_child(*pid, {});
    return Done {};
}

void stop_speech(os::ProcessLauncher& launcher)
{
    if (find_speech_engine(launcher))
        cancel_speech(launcher);
}

} // namespace velmo::commands
