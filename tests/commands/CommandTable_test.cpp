#include "commands/CommandTable.h"
#include "commands/speech/SpeechEngine.h"
#include "commands/update/InstallerSignature.h"
#include "commands/update/UpdateSlot.h"
#include "config/BuiltinServiceGroup.h"
#include "config/EmbeddedContext.h"

#include "FakeApplication.h"
#include "ProgramCommandNames.h"
#include "RecordingLauncher.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace velmo::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeApplication;
using testing::RecordedReply;
using testing::RecordingLauncher;
using testing::ScopedEnv;
using testing::encode_base64;
using testing::fixture_update_key;
using testing::signature_fixture;

api::Payload json_payload(const char* text)
{
    return json::parse(text);
}

const api::Payload bytes_payload = api::Bytes {1, 2, 3};

// An application as start-up leaves it: the slot and the build's update key
// (none: a build without one) registered.
std::shared_ptr<FakeApplication> registered_app(std::optional<UpdatePublicKey> update_key)
{
    auto fake = std::make_shared<FakeApplication>();
    fake->registry.manage(std::make_shared<UpdateSlot>());
    fake->registry.manage(std::make_shared<UpdateKeySetting>(UpdateKeySetting {std::move(update_key)}));
    return fake;
}

class Dispatch : public ::testing::Test {
protected:
    struct Outcome {
        bool handled;
        std::shared_ptr<RecordedReply> reply;
    };

    // Dispatches one call; the invocation is gone by the time this returns, so
    // a handler that left it unanswered shows up as a second send.
    Outcome call(std::string command, api::Payload payload)
    {
        return call_on(app, std::move(command), std::move(payload));
    }

    Outcome call_on(const std::shared_ptr<FakeApplication>& on, std::string command, api::Payload payload)
    {
        auto reply = std::make_shared<RecordedReply>();
        bool handled;
        {
            auto invocation = testing::make_invocation(command, std::move(payload), on, reply);
            handled = dispatch_command_with(invocation, services);
            EXPECT_EQ(reply->answered, handled) << command << ": answered before returning";
        }
        return {handled, reply};
    }

    bool staging_directory_exists() const { return fs::exists(m_tmp / "velmo-update"); }

    testing::TempDir m_tmp;
    ScopedEnv m_tmpdir {"TMPDIR", m_tmp.path()};
    std::shared_ptr<FakeApplication> app = registered_app(std::nullopt);
    RecordingLauncher launcher;
    SpeechAvailability speech;
    std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>();
    CommandServices services {launcher, speech, clock};
};

TEST_F(Dispatch, OtherNamesAreLeftAlone)
{
    const std::string names[] = {
        "TTS_STOP",
        "Tts_available",
        "tts_stop ",
        " tts_stop",
        "tts_stop\n",
        std::string("tts_stop\0", 9),
        "",
        "tts",
        "tts_speak_now",
        "velmo_update",
        "velmo-update-begin",
        "tts_available()",
    };
    for (const std::string& name : names) {
        auto outcome = call(name, json_payload(R"({"text": "hello"})"));
        EXPECT_FALSE(outcome.handled) << name;
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_FALSE(staging_directory_exists());
}

TEST_F(Dispatch, EveryCommandAnswersExactlyOnce)
{
    const struct {
        const char* command;
        api::Payload payload;
        bool ok;
        const char* answer; // nullptr: any JSON string
    } cases[] = {
        {"tts_available", json_payload("{}"), true, "true"},
        {"tts_available", bytes_payload, true, "true"},
        {"tts_stop", json_payload("null"), true, "null"},
        {"tts_stop", bytes_payload, true, "null"},
        {"tts_speak", json_payload(R"({"text": "hello", "voice": "x"})"), true, "null"},
        {"tts_speak", json_payload("{}"), false,
         R"("invalid args `text` for command `tts_speak`: command tts_speak missing required key text")"},
        {"tts_speak", bytes_payload, false,
         R"("invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text but the IPC call used a bytes payload")"},
        {"velmo_update_begin", json_payload(R"({"filename": "setup.deb", "total": -1})"), false,
         R"("invalid args `total` for command `velmo_update_begin`: invalid value: integer `-1`, expected u64")"},
        {"velmo_update_chunk", json_payload("[]"), false,
         R"("invalid args `data` for command `velmo_update_chunk`: command velmo_update_chunk missing required key data")"},
        {"velmo_update_chunk", json_payload(R"({"data": "YWJj"})"), false, nullptr},
        {"velmo_update_install", bytes_payload, false, nullptr},
    };
    for (const auto& c : cases) {
        auto outcome = call(c.command, c.payload);
        EXPECT_TRUE(outcome.handled) << c.command;
        EXPECT_EQ(outcome.reply->count, 1) << c.command;
        EXPECT_EQ(outcome.reply->ok, c.ok) << c.command << " " << outcome.reply->json;
        if (c.answer)
            EXPECT_EQ(outcome.reply->json, c.answer) << c.command;
        else
            EXPECT_TRUE(json::parse(outcome.reply->json).is_string()) << c.command << " " << outcome.reply->json;
    }
}

// The permission set is built from the command table the way the program
// assembles it: the program commands a page may be granted are the six of
// the interface, and the dispatcher handles each of them.
TEST_F(Dispatch, EveryGrantedProgramCommandHasAnEntry)
{
    const auto embedded_context = config::build_embedded_context(program_commands());
    const auto builtins = config::builtin_service_names();
    std::set<std::string> granted;
    for (const auto& [command, entries] : embedded_context.access.allowed()) {
        if (std::ranges::find(builtins, command) == builtins.end())
            granted.insert(command);
    }
    EXPECT_EQ(granted, std::set<std::string>(config::kProgramCommands.begin(), config::kProgramCommands.end()));
    for (const auto& command : granted)
        EXPECT_TRUE(call(command, bytes_payload).handled) << command;
    EXPECT_FALSE(staging_directory_exists());
}

TEST_F(Dispatch, FailedDecodingRunsNoBody)
{
    const struct {
        const char* command;
        const char* payload;
    } cases[] = {
        {"tts_speak", R"({"text": 5})"},
        {"tts_speak", R"({"text": "hello", "lang": 1})"},
        {"tts_speak", R"({"text": "hello", "rate": "fast"})"},
        {"velmo_update_begin", R"({"filename": "setup.deb", "total": 1024.5})"},
        {"velmo_update_begin", R"({"filename": null})"},
    };
    for (const auto& c : cases) {
        auto outcome = call(c.command, json_payload(c.payload));
        EXPECT_FALSE(outcome.reply->ok) << c.payload;
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_FALSE(staging_directory_exists());
}

TEST_F(Dispatch, PageNumbersReachTheSpeechClientAsFloats)
{
    auto outcome = call("tts_speak", json_payload(R"({"text": "salam", "lang": "fa-IR", "rate": 1.065})"));
    ASSERT_TRUE(outcome.reply->ok) << outcome.reply->json;
    ASSERT_EQ(launcher.starts.size(), 3u);
    EXPECT_EQ(launcher.starts[2].argv, (std::vector<std::string> {"spd-say", "-r", "7", "-l", "fa", "--", "salam"}));
}

TEST_F(Dispatch, UpdateAnswersArePathAndCount)
{
    auto begun = call("velmo_update_begin", json_payload(R"({"filename": "setup.deb", "total": 3})"));
    ASSERT_TRUE(begun.reply->ok) << begun.reply->json;
    const json path = json::parse(begun.reply->json);
    ASSERT_TRUE(path.is_string());
    EXPECT_TRUE(fs::exists(path.get<std::string>()));

    auto chunk = call("velmo_update_chunk", json_payload(R"({"data": "YWJj"})"));
    ASSERT_TRUE(chunk.reply->ok) << chunk.reply->json;
    EXPECT_EQ(chunk.reply->json, "3");
}

TEST_F(Dispatch, TheSystemFormProbesThroughPath)
{
    const fs::path bin = m_tmp / "bin";
    fs::create_directory(bin);
    std::ofstream(bin / "which") << "#!/bin/sh\nexit 1\n";
    fs::permissions(bin / "which", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.string());

    auto reply = std::make_shared<RecordedReply>();
    auto invocation = testing::make_invocation("tts_stop", json_payload("{}"), app, reply);
    EXPECT_TRUE(dispatch_command(invocation));
    EXPECT_TRUE(reply->ok);
    EXPECT_EQ(reply->json, "null");
}

// A build with an update key reads `signature` as text, before anything
// else of install; one without reads no argument, so even a wrong one is
// ignored like any key the command does not name.
TEST_F(Dispatch, InstallReadsTheSignatureOnlyInABuildWithAnUpdateKey)
{
    const auto signed_build = registered_app(fixture_update_key());
    const struct {
        bool with_key;
        api::Payload payload;
        const char* answer;
    } cases[] = {
        {false, json_payload(R"({"signature": 5})"), R"("no download in progress")"},
        {false, bytes_payload, R"("no download in progress")"},
        {true, json_payload("{}"), R"("no download in progress")"},
        {true, json_payload(R"({"signature": null})"), R"("no download in progress")"},
        {true, json_payload(R"({"signature": 5})"),
         R"("invalid args `signature` for command `velmo_update_install`: invalid type: integer `5`, expected a string")"},
        {true, json_payload(R"({"signature": ["x"]})"),
         R"("invalid args `signature` for command `velmo_update_install`: invalid type: sequence, expected a string")"},
        {true, bytes_payload,
         R"("invalid args `signature` for command `velmo_update_install`: command velmo_update_install expected a value for key signature but the IPC call used a bytes payload")"},
    };
    for (const auto& c : cases) {
        auto outcome = call_on(c.with_key ? signed_build : app, "velmo_update_install", c.payload);
        EXPECT_FALSE(outcome.reply->ok);
        EXPECT_EQ(outcome.reply->json, c.answer) << (c.with_key ? "with a key" : "without a key");
    }
}

TEST_F(Dispatch, TheSignatureReachesTheCheckOfTheInstaller)
{
    const auto signed_build = registered_app(fixture_update_key());
    const std::string installer = signature_fixture("installer.AppImage");
    ASSERT_TRUE(call_on(signed_build, "velmo_update_begin", json_payload(R"({"filename": "setup.deb"})")).reply->ok);
    ASSERT_TRUE(call_on(signed_build, "velmo_update_chunk", json {{"data", encode_base64(installer)}}).reply->ok);

    EXPECT_EQ(call_on(signed_build, "velmo_update_install", json_payload("{}")).reply->json, R"("signature required")");
    EXPECT_EQ(call_on(signed_build, "velmo_update_install", json {{"signature", "x"}}).reply->json,
              R"("bad signature")");
    EXPECT_TRUE(launcher.starts.empty());
    auto installed = call_on(signed_build, "velmo_update_install",
                             json {{"signature", signature_fixture("installer.AppImage.minisig")}});
    EXPECT_TRUE(installed.reply->ok) << installed.reply->json;
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].argv[0], "xdg-open");
    // The shell's end is timed on the clock the table was given.
    EXPECT_EQ(clock->reads(), 1u);
}

// Outside the fixture: the dying child would leave its temporary directory.
TEST(DispatchDeathTest, UpdateCommandsNeedTheRegisteredSlot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto app = std::make_shared<FakeApplication>();
    RecordingLauncher launcher;
    SpeechAvailability speech;
    auto reply = std::make_shared<RecordedReply>();
    auto invocation = testing::make_invocation("velmo_update_install", json_payload("{}"), app, reply);
    EXPECT_DEATH(dispatch_command_with(invocation, {launcher, speech, std::make_shared<testing::ManualClock>()}),
                 "UpdateSlot is not registered");
}

// Without the key's registration install cannot tell whether the build
// trusts a key, and starts nothing.
TEST(DispatchDeathTest, InstallNeedsTheRegisteredUpdateKey)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto app = std::make_shared<FakeApplication>();
    app->registry.manage(std::make_shared<UpdateSlot>());
    RecordingLauncher launcher;
    SpeechAvailability speech;
    auto reply = std::make_shared<RecordedReply>();
    auto invocation = testing::make_invocation("velmo_update_install", json_payload("{}"), app, reply);
    EXPECT_DEATH(dispatch_command_with(invocation, {launcher, speech, std::make_shared<testing::ManualClock>()}),
                 "UpdateKeySetting is not registered");
}

} // namespace
} // namespace velmo::commands
