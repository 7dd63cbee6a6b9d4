/*
 * Runs the speech commands against a launcher that records each start and a fake application, so a
 * test can choose how a start ends and read back what was asked for. Speaking makes three starts
 * in a fixed order: a waited probe with which, a waited cancel of current speech, and the speaker
 * itself, whose pid is handed to the application to watch. outcome_of picks the result of a start
 * from its argument list. Starts pile up in launcher.starts, so tests that compare several rounds
 * clear it in between.
 */
#include "commands/speech/Speech.h"

#include "FakeApplication.h"
#include "RecordingLauncher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace velmo::commands {
namespace {

using testing::FakeApplication;
using testing::RecordingLauncher;
using Argv = std::vector<std::string>;
using Outcome = RecordingLauncher::Outcome;

const Argv probe {"which", "spd-say"};
const Argv cancel {"spd-say", "-C"};

class Speech : public ::testing::Test {
protected:
    // at() throws when there were fewer starts, so a missing start fails the test instead of
    // reading past the end.
    Argv argv_at(std::size_t i) const { return launcher.starts.at(i).argv; }

    std::vector<Argv> started() const
    {
        std::vector<Argv> all;
        for (const auto& start : launcher.starts)
            all.push_back(start.argv);
        return all;
    }

    // By default no language is given and the rate is normal, which makes the client's arguments
    // "-r 0" without -l.
    Result<Done> speak(std::string text, std::optional<std::string> lang = {}, float rate = 1.0f)
    {
        return speak_text(app, launcher, {std::move(text), std::move(lang), rate});
    }

    FakeApplication app;
    RecordingLauncher launcher;
};

TEST_F(Speech, SpeakProbesCancelsThenStartsWithoutWaiting)
{
    ASSERT_TRUE(speak("hello"));

    ASSERT_EQ(started(), (std::vector<Argv> {probe, cancel, {"spd-say", "-r", "0", "--", "hello"}}));
    const auto& which = launcher.starts[0];
    EXPECT_TRUE(which.search_path);
    EXPECT_EQ(which.output, os::ChildOutput::Null);
    EXPECT_TRUE(which.waited);
    const auto& stop = launcher.starts[1];
    EXPECT_TRUE(stop.search_path);
    EXPECT_EQ(stop.output, os::ChildOutput::Inherit);
    EXPECT_TRUE(stop.waited);
    const auto& speaker = launcher.starts[2];
    EXPECT_TRUE(speaker.search_path);
    EXPECT_EQ(speaker.output, os::ChildOutput::Null);
    EXPECT_FALSE(speaker.waited);
    // Reaped by the shell instead, so that no zombie stays behind.
    EXPECT_EQ(app.watched, std::vector<pid_t> {RecordingLauncher::pid_of(2)});
}

TEST_F(Speech, TextReachesTheClientAfterTheEndOfOptions)
{
    const std::string long_text = std::string(400, 'a') + "beyond";
    const struct {
        std::string text;
        std::string spoken;
    } cases[] = {
        {"-C", "-C"},
        {"--help me", "--help me"},
        {"  keep spaces  ", "  keep spaces  "},
        {long_text, std::string(400, 'a')},
        // U+0000 would end the argument: it is dropped, the rest is said.
        // It still counts towards the 400, and is no white space.
        {std::string("a\0b", 3), "ab"},
        {std::string("\0\0hello\0", 8), "hello"},
        {std::string(399, 'a') + std::string("\0bc", 3), std::string(399, 'a')},
        {std::string("\0", 1), ""},
    };
    // The text is cut to 400 code points before the NULs go: 399 letters and a NUL fill the limit,
    // so "bc" is lost and 399 letters are said. A lone NUL is not blank, so the speaker still
    // starts, with an empty argument.
    for (const auto& c : cases) {
        launcher.starts.clear();
        ASSERT_TRUE(speak(c.text));
        ASSERT_EQ(launcher.starts.size(), 3u);
        EXPECT_EQ(argv_at(2), (Argv {"spd-say", "-r", "0", "--", c.spoken})) << c.text;
    }
}

TEST_F(Speech, LanguageAndRateReachTheClient)
{
    ASSERT_TRUE(speak("salam", "fa-IR", 1.065f));
    EXPECT_EQ(argv_at(2), (Argv {"spd-say", "-r", "7", "-l", "fa", "--", "salam"}));
}

TEST_F(Speech, BlankTextRunsNothingAfterTheProbe)
{
    // The cut comes before the test: content past 400 code points is not said.
    for (const std::string& text : Argv {"", " \n\u3000", std::string(400, ' ') + "late"}) {
        launcher.starts.clear();
        EXPECT_TRUE(speak(text));
        EXPECT_EQ(started(), std::vector<Argv> {probe}) << '"' << text << '"';
    }
    EXPECT_TRUE(app.watched.empty());
}

TEST_F(Speech, NoEngineRejectsEvenForBlankText)
{
    // Three ways for the probe to fail: a plain no, a start that fails with ENOENT, and a death by
    // signal. In the last two spd-say itself would work, so the rejection can come from the probe
    // alone.
    const std::pair<const char*, std::function<Outcome(const Argv&)>> probes[] = {
        {"which says no", RecordingLauncher::no_engine},
        {"which is missing",
         [](const Argv& argv) {
             return Outcome {argv[0] == "which" ? ENOENT : 0, 0};
         }},
        {"which is killed",
         [](const Argv& argv) {
             return Outcome {0, argv[0] == "which" ? RecordingLauncher::killed_by(SIGKILL) : 0};
         }},
    };
    for (const auto& [name, outcome] : probes) {
        launcher.outcome_of = outcome;
        // A blank text would succeed without speaking if there were an engine, so the error shows
        // that the probe is judged before the text.
        for (const char* text : {"hello", " "}) {
            launcher.starts.clear();
            auto result = speak(text);
            ASSERT_FALSE(result) << name;
            EXPECT_EQ(result.error(), "no tts backend") << name;
            EXPECT_EQ(started(), std::vector<Argv> {probe}) << name;
        }
    }
}

TEST_F(Speech, FailedStartRejectsWithTheSystemText)
{
    // The probe's argv[0] is "which", so it succeeds, while both the cancel and the speaker fail
    // to start with EACCES, which is 13.
    launcher.outcome_of = [](const Argv& argv) { return Outcome {argv[0] == "spd-say" ? EACCES : 0, 0}; };
    auto result = speak("hello");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Permission denied (os error 13)");
    // The failed cancel before it did not stop the attempt to speak.
    ASSERT_EQ(started(), (std::vector<Argv> {probe, cancel, {"spd-say", "-r", "0", "--", "hello"}}));
    EXPECT_TRUE(app.watched.empty());
}

TEST_F(Speech, FailingCancelIsIgnored)
{
    // Here the cancel does start but exits with 1, as opposed to not starting at all.
    launcher.outcome_of = [](const Argv& argv) {
        return Outcome {0, argv == cancel ? RecordingLauncher::exit_status(1) : 0};
    };
    EXPECT_TRUE(speak("hello"));
    EXPECT_EQ(launcher.starts.size(), 3u);
}

TEST_F(Speech, StopCancelsOnlyWhenThereIsAnEngine)
{
    stop_speech(launcher);
    EXPECT_EQ(started(), (std::vector<Argv> {probe, cancel}));
    EXPECT_TRUE(launcher.starts[1].waited);
    EXPECT_EQ(launcher.starts[1].output, os::ChildOutput::Inherit);

    launcher.starts.clear();
    launcher.outcome_of = RecordingLauncher::no_engine;
    stop_speech(launcher);
    EXPECT_EQ(started(), std::vector<Argv> {probe});
}

TEST_F(Speech, AvailabilityIsProbedOnceWhileSpeakAndStopProbeEveryTime)
{
    SpeechAvailability present;
    EXPECT_TRUE(is_speech_available(launcher, present));
    // The engine goes away after the first answer; the second call still says yes from what it
    // kept in present, without another start.
    launcher.outcome_of = RecordingLauncher::no_engine;
    EXPECT_TRUE(is_speech_available(launcher, present));
    EXPECT_EQ(launcher.starts.size(), 1u);
    EXPECT_FALSE(speak("hello")) << "speak noticed that the engine went away";

    // A negative answer is kept just the same: an engine that appears later goes unnoticed through
    // this object.
    SpeechAvailability absent;
    EXPECT_FALSE(is_speech_available(launcher, absent));
    launcher.outcome_of = RecordingLauncher::engine_present;
    EXPECT_FALSE(is_speech_available(launcher, absent));
}

} // namespace
} // namespace velmo::commands
