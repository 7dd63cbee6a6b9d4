#pragma once

#include "api/Application.h"
#include "base/Result.h"
#include "commands/update/InstallerRelease.h"
#include "commands/update/InstallerSignature.h"
#include "commands/update/UpdateSlot.h"
#include "os/Clock.h"
#include "os/FileReader.h"
#include "os/ProcessLauncher.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

// How a build with an update key checks the installer before it starts it:
// `signature` is the text of the .minisig file that the page passed, if any;
// the installer's bytes are read through `reader`; its trusted comment must
// name an update of `running`.
struct SignatureCheck {
    const UpdatePublicKey& key;
    std::optional<std::string_view> signature;
    os::FileReader& reader;
    const RunningRelease& running;
};

// Checks that the download in progress is complete and, with a signature
// check (null: the build has no key), that the check passes and that the
// installer is an update (kNotAnUpdate otherwise); then starts the
// installer as its kind requires without waiting for it, and ends the shell
// when `clock` has moved on by kExitDelay. Returns the installer's path as text. Starts nothing and
// changes neither the slot nor a file when a check fails. Once a checked
// installer has started, the slot is sealed: begin and chunk refuse with
// "installer already started".
Result<std::string> install_update(const api::AppHandle& app, UpdateSlot& slot, os::ProcessLauncher& launcher,
                                   const std::shared_ptr<os::Clock>& clock, const SignatureCheck* signature_check);

} // namespace velmo::commands
