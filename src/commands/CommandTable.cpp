#include "commands/CommandTable.h"

#include "commands/ArgumentDecoder.h"
#include "commands/speech/Speech.h"
#include "commands/speech/SpeechEngine.h"
#include "commands/update/InstallerDownload.h"
#include "commands/update/InstallerHandoff.h"
#include "commands/update/InstallerRelease.h"
#include "commands/update/InstallerSignature.h"
#include "commands/update/UpdateArguments.h"
#include "commands/update/UpdateSlot.h"
#include "os/Clock.h"
#include "os/FileReader.h"
#include "os/ProcessLauncher.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

namespace {

using nlohmann::json;

// A success value for the page, or the text its promise is rejected with.
using Answer = Result<json>;

// One call on its way through a command: what its inputs are taken from.
class Call {
public:
    Call(api::Invocation& the_invocation, const CommandServices& the_services)
        : invocation(the_invocation), services(the_services)
    {
    }

    api::Invocation& invocation;
    const CommandServices& services;

    api::Application& app() const { return *invocation.app; }

    // The page's arguments, under the name the page called the command by.
    ArgumentDecoder page() const { return ArgumentDecoder(invocation.command, invocation.payload); }

    // Start-up registers the slot before any page can run, so a missing one
    // is a fault of the program, not of the page.
    UpdateSlot& slot()
    {
        if (!m_slot) {
            m_slot = invocation.state().get<UpdateSlot>();
            if (!m_slot)
                broken_invariant("the UpdateSlot is not registered");
        }
        return *m_slot;
    }

    // Registered with the slot, and for the same reason.
    const UpdateKeySetting& update_key()
    {
        if (!m_update_key) {
            m_update_key = invocation.state().get<UpdateKeySetting>();
            if (!m_update_key)
                broken_invariant("the UpdateKeySetting is not registered");
        }
        return *m_update_key;
    }

private:
    std::shared_ptr<UpdateSlot> m_slot;
    std::shared_ptr<UpdateKeySetting> m_update_key;
};

// ---- Decoders: a command's inputs, in the order the command takes them -----

Result<Done> no_arguments(Call&)
{
    return Done {};
}

template <auto DecodePage>
auto page_arguments(Call& call)
{
    return DecodePage(call.page());
}

// The update commands take the slot before the page's arguments.
template <auto DecodePage>
auto slot_then_page_arguments(Call& call)
{
    call.slot();
    return DecodePage(call.page());
}

// Install takes the slot, then, in a build with an update key, the
// signature. A build without one reads no argument at all, so `signature`
// is ignored there like any key the command does not name.
Result<std::optional<UpdateInstallArguments>> slot_then_signature(Call& call)
{
    call.slot();
    if (!call.update_key().key)
        return std::optional<UpdateInstallArguments> {};
    Result<UpdateInstallArguments> arguments = decode_update_install_arguments(call.page());
    if (!arguments)
        return fail(arguments.error());
    return std::optional(std::move(*arguments));
}

// ---- Bodies ----------------------------------------------------------------

Result<bool> available(Call& call, Done)
{
    return is_speech_available(call.services.launcher, call.services.speech);
}

Result<Done> speak(Call& call, const SpeakArguments& arguments)
{
    return speak_text(call.app(), call.services.launcher, arguments);
}

Result<Done> stop(Call& call, Done)
{
    stop_speech(call.services.launcher);
    return Done {};
}

Result<std::string> update_begin(Call& call, const UpdateBeginArguments& arguments)
{
    return begin_download(call.slot(), arguments.filename, arguments.total);
}

Result<std::uint64_t> update_chunk(Call& call, const UpdateChunkArguments& arguments)
{
    return store_chunk(call.app(), call.slot(), arguments.data);
}

Result<std::string> update_install(Call& call, const std::optional<UpdateInstallArguments>& arguments)
{
    if (!arguments)
        return install_update(call.invocation.app, call.slot(), call.services.launcher, call.services.clock, nullptr);
    const std::optional<std::string>& signature = arguments->signature;
    const SignatureCheck check {*call.update_key().key,
                                signature ? std::optional<std::string_view>(*signature) : std::nullopt,
                                os::system_file_reader(), running_release()};
    return install_update(call.invocation.app, call.slot(), call.services.launcher, call.services.clock, &check);
}

// ---- The table ---------------------------------------------------------------

json to_json(Done)
{
    return nullptr;
}
template <class T>
json to_json(T value)
{
    return json(std::move(value));
}

// Decodes the command's inputs, stopping at the first failure, then runs
// its body.
template <auto Decode, auto Body>
Answer decode_then_run(Call& call)
{
    auto inputs = Decode(call);
    if (!inputs)
        return fail(inputs.error());
    auto outcome = Body(call, *inputs);
    if (!outcome)
        return fail(outcome.error());
    return to_json(std::move(*outcome));
}

struct Command {
    std::string_view name;
    Answer (*run)(Call&);
};

// The program's commands. A new one is a row here and its body above; the
// permission set grants it from this table.
constexpr Command kCommands[] = {
    {"tts_available", decode_then_run<no_arguments, available>},
    {"tts_speak", decode_then_run<page_arguments<decode_speak_arguments>, speak>},
    {"tts_stop", decode_then_run<no_arguments, stop>},
    {"velmo_update_begin", decode_then_run<slot_then_page_arguments<decode_update_begin_arguments>, update_begin>},
    {"velmo_update_chunk", decode_then_run<slot_then_page_arguments<decode_update_chunk_arguments>, update_chunk>},
    {"velmo_update_install", decode_then_run<slot_then_signature, update_install>},
};

constexpr auto kCommandNames = [] {
    std::array<std::string_view, std::size(kCommands)> names {};
    std::ranges::transform(kCommands, names.begin(), &Command::name);
    return names;
}();

static_assert(
    [] {
        auto names = kCommandNames;
        std::ranges::sort(names);
        return std::ranges::adjacent_find(names) == names.end();
    }(),
    "two rows of the command table share a name");

const Command* command_named(std::string_view name)
{
    auto found = std::ranges::find(kCommands, name, &Command::name);
    return found == std::end(kCommands) ? nullptr : found;
}

} // namespace

bool dispatch_command(api::Invocation& invocation)
{
    return dispatch_command_with(invocation, {os::system_launcher(), speech_availability(), os::system_clock()});
}

bool dispatch_command_with(api::Invocation& invocation, const CommandServices& services)
{
    const Command* command = command_named(invocation.command);
    if (!command)
        return false;
    if (!invocation.app)
        broken_invariant("an invocation without an application");

    Answer answer = [&]() -> Answer {
        // The page must get an answer whatever happens inside a body.
        try {
            Call call(invocation, services);
            return command->run(call);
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

std::span<const std::string_view> program_commands()
{
    return kCommandNames;
}

} // namespace velmo::commands
