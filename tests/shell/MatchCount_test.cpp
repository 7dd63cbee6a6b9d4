/*
 * Checks the "1 of 12" text of a find bar, which is worked out from the searches asked for and the
 * number of matches each answer reports. Each case is a script of events that play() feeds to a
 * fresh MatchCount, collecting the texts along the way and two facts about the state at the end.
 * Answers carry no mark of the search they belong to, so they are matched to searches by order
 * alone, and many cases are about keeping that pairing right.
 */
#include "shell/window/MatchCount.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace velmo::shell {
namespace {

// One thing that happens to the count: the bar asks for a step (or starts
// from the top for a new text), the engine answers the oldest search, the
// bar forgets its place or its text.
struct Event {
    enum Kind { Step, Back, NewText, Found, NotFound, Forget, Clear, Abandon } kind;
    // Read for Found only; the other kinds leave it at zero.
    unsigned count = 0;
};
constexpr Event step {Event::Step};
constexpr Event back {Event::Back};
constexpr Event new_text {Event::NewText};
constexpr Event none {Event::NotFound};
constexpr Event forget {Event::Forget};
constexpr Event clear {Event::Clear};
constexpr Event abandon {Event::Abandon};
constexpr Event found(unsigned count)
{
    return {Event::Found, count};
}

// Clear and Abandon add a text too, while Step, Back, NewText and Forget add none, so a script's
// expected list is shorter than its events. The defaults let a case name only what differs from a
// count that needs no restart and would simply go on to the next match.
struct Outcome {
    std::vector<std::string> texts; // after each answer
    bool restart_needed = false;
    MatchCount::Search next_step = MatchCount::Search::Next;
};

// Plays the part of both the bar and the engine. Asking and answering are separate events, so a
// script can leave several searches waiting and answer them later, oldest first.
Outcome play(const std::vector<Event>& events)
{
    MatchCount count;
    Outcome outcome;
    for (const auto& event : events) {
        switch (event.kind) {
        case Event::Step:
        case Event::Back:
            // step() picks the kind of search, and asked() records it as waiting for an answer;
            // without the second call the next answer would have no search to belong to.
            count.asked(count.step(event.kind == Event::Back));
            break;
        case Event::NewText:
            count.asked(MatchCount::Search::FromTop);
            break;
        case Event::Found:
            count.found(event.count);
            outcome.texts.push_back(count.text());
            break;
        case Event::NotFound:
            count.not_found();
            outcome.texts.push_back(count.text());
            break;
        case Event::Forget:
            count.forget();
            break;
        case Event::Clear:
            // Clearing still expects the answers under way and swallows them, whereas abandoning
            // drops the waiting searches, since their answers will not come. In the cases below,
            // found(2) after Clear gives an empty text, but found(3) after Abandon and a new text
            // gives "1 of 3".
            count.clear();
            outcome.texts.push_back(count.text());
            break;
        case Event::Abandon:
            count.abandon();
            outcome.texts.push_back(count.text());
            break;
        }
    }
    outcome.restart_needed = count.restart_needed();
    // Asks what a step forward would be without recording it through asked(), so no search is left
    // waiting.
    outcome.next_step = count.step(false);
    return outcome;
}

TEST(MatchCount, SaysWhichMatchIsSelectedFromTheSearchesAskedAndTheirAnswers)
{
    using S = MatchCount::Search;
    struct Case {
        const char* what;
        std::vector<Event> events;
        Outcome expected;
    };
    // The place moves when an answer comes, not when the step is asked: with 4 matches, two quick
    // steps give "2 of 4" and then "3 of 4". A step whose answer has another total, 3 after 2,
    // keeps the old text and sets restart_needed. With new_text, step, new_text waiting, the first
    // two answers belong to the older text and show nothing; only the third gives "1 of 2".
    const Case cases[] = {
        // clang-format off
        {"a new text selects the first match",
         {new_text, found(12)}, {{"1 of 12"}}},
        {"steps forward go round after the last",
         {new_text, found(2), step, found(2), step, found(2)}, {{"1 of 2", "2 of 2", "1 of 2"}}},
        {"steps back go round before the first",
         {new_text, found(3), back, found(3), back, found(3)}, {{"1 of 3", "3 of 3", "2 of 3"}}},
        {"two quick steps are answered in turn",
         {new_text, found(4), step, step, found(4), found(4)}, {{"1 of 4", "2 of 4", "3 of 4"}}},
        {"a step without a place starts from the top",
         {step, found(5)}, {{"1 of 5"}}},
        {"a step back without a place starts from the bottom",
         {back, found(5)}, {{"5 of 5"}}},
        {"after being forgotten, the next step starts from an end",
         {new_text, found(5), step, found(5), forget, step, found(5)}, {{"1 of 5", "2 of 5", "1 of 5"}}},
        {"a page that changed between two answers asks for a new start",
         {new_text, found(2), step, found(3)}, {{"1 of 2", "1 of 2"}, true}},
        {"the new start counts again",
         {new_text, found(2), step, found(3), new_text, found(3)}, {{"1 of 2", "1 of 2", "1 of 3"}}},
        {"nothing found, then the next step starts from the top",
         {new_text, found(2), step, none}, {{"1 of 2", "No matches"}, false, S::FromTop}},
        {"an older text's answers do not count",
         {new_text, new_text, found(7), found(2)}, {{"", "1 of 2"}}},
        {"an older text's failure does not count",
         {new_text, step, new_text, none, found(1), found(2)}, {{"", "", "1 of 2"}}},
        {"more than the engine counts has no place",
         {new_text, found(MatchCount::kMaximum + 1), step, found(UINT_MAX)},
         {{"More than 1000 matches", "More than 1000 matches"}}},
        {"as many as the engine counts has",
         {new_text, found(MatchCount::kMaximum), back, found(MatchCount::kMaximum)},
         {{"1 of 1000", "1000 of 1000"}}},
        {"searches a lost web process never answered do not take the next answers",
         {new_text, found(2), step, step, abandon, new_text, found(3)}, {{"1 of 2", "", "1 of 3"}}},
        {"no text says nothing, and late answers stay unheard",
         {new_text, found(2), step, clear, found(2)}, {{"1 of 2", "", ""}, false, S::FromTop}},
        // clang-format on
    };
    for (const auto& c : cases) {
        const auto outcome = play(c.events);
        EXPECT_EQ(outcome.texts, c.expected.texts) << c.what;
        EXPECT_EQ(outcome.restart_needed, c.expected.restart_needed) << c.what;
        // Compared in every case, so a script that does not name FromTop also checks that the
        // count still goes on with Next.
        EXPECT_EQ(outcome.next_step, c.expected.next_step) << c.what;
    }
}

} // namespace
} // namespace velmo::shell
