#include "commands/dispatch_command.h"

#include "commands/CommandArguments.h"
#include "commands/InstallerDownload.h"
#include "commands/InstallerHandoff.h"
#include "commands/TextToSpeech.h"
#include "commands/UpdateSlot.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string_view>

namespace velmo::commands {

namespace {

using nlohmann::json;

// A success value for the page, or the text its promise is rejected with.
using Answer = Result<json>;

enum class Command {
    TtsAvailable,
    TtsSpeak,
    TtsStop,
    UpdateBegin,
    UpdateChunk,
    UpdateInstall,
};

std::optional<Command> command_named(std::string_view name)
{
    if (name == "tts_available")
        return Command::TtsAvailable;
    if (name == "tts_speak")
        return Command::TtsSpeak;
    if (name == "tts_stop")
        return Command::TtsStop;
    if (name == "velmo_update_begin")
        return Command::UpdateBegin;
    if (name == "velmo_update_chunk")
        return Command::UpdateChunk;
    if (name == "velmo_update_install")
        return Command::UpdateInstall;
    return std::nullopt;
}

template <class T>
Answer answer_from(Result<T> result)
{
    if (!result)
        return fail(result.error());
    return json(std::move(*result));
}

Answer answer_from(Result<Done> result)
{
    if (!result)
        return fail(result.error());
    return json(nullptr);
}

// Start-up registers the slot before any page can run, so a missing one is a
// fault of the program, not of the page.
std::shared_ptr<UpdateSlot> update_slot(const shell::Invocation& invocation)
{
    auto slot = invocation.state().get<UpdateSlot>();
    if (!slot)
        broken_invariant("the UpdateSlot is not registered");
    return slot;
}

// Decodes the command's inputs in order, stopping at the first failure, then
// runs its body.
Answer run(Command command, shell::Invocation& invocation, const CommandServices& services)
{
    switch (command) {
    case Command::TtsAvailable:
        return json(tts_available(services.launcher, services.speech));
    case Command::TtsSpeak: {
        auto arguments = decode_speak_arguments(invocation.payload);
        if (!arguments)
            return fail(arguments.error());
        return answer_from(tts_speak(*invocation.app, services.launcher, *arguments));
    }
    case Command::TtsStop:
        tts_stop(services.launcher);
        return json(nullptr);
    case Command::UpdateBegin: {
        auto slot = update_slot(invocation);
        auto arguments = decode_update_begin_arguments(invocation.payload);
        if (!arguments)
            return fail(arguments.error());
        return answer_from(begin_download(*slot, arguments->filename, arguments->total));
    }
    case Command::UpdateChunk: {
        auto slot = update_slot(invocation);
        auto arguments = decode_update_chunk_arguments(invocation.payload);
        if (!arguments)
            return fail(arguments.error());
        return answer_from(store_chunk(*invocation.app, *slot, arguments->data));
    }
    case Command::UpdateInstall: {
        auto slot = update_slot(invocation);
        return answer_from(install_update(invocation.app, *slot, services.launcher));
    }
    }
    broken_invariant("a command without a body");
}

} // namespace

bool dispatch_command(shell::Invocation& invocation)
{
    return dispatch_command(invocation, {system_launcher(), speech_availability()});
}

bool dispatch_command(shell::Invocation& invocation, const CommandServices& services)
{
    const std::optional<Command> command = command_named(invocation.command);
    if (!command)
        return false;
    if (!invocation.app)
        broken_invariant("an invocation without an application");

    Answer answer = [&]() -> Answer {
        // The page must get an answer whatever happens inside a body.
        try {
            return run(*command, invocation, services);
        } catch (const std::exception& error) {
            return fail(std::string(error.what()));
        }
    }();
    if (answer)
        invocation.responder.resolve(*answer);
    else
        invocation.responder.reject(json(answer.error()));
    return true;
}

} // namespace velmo::commands
