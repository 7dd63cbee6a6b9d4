#pragma once

#include <deque>
#include <optional>
#include <string>

namespace velmo::shell {

// What the find bar says of its search: "3 of 12", "No matches". The engine
// counts a page's matches but does not say which of them it selected, so
// the place is kept here, from the searches the bar asked for and the
// engine's answers to them, which come in the order they were asked:
//
// - a search that starts at the page's top selects the first match, one
//   from its bottom the last;
// - a search for the same text from the selected match selects the next
//   one (or the previous one, searching backwards), and after the last
//   comes the first: the engine wraps round;
// - an answer with another count than the one before means the page
//   changed between them, and the place tells nothing: the bar starts again
//   from the top (restart_needed()).
//
// The bar starts from an end again whenever it cannot vouch for the
// engine's selection: for a new text, and after forget().
class MatchCount {
public:
    // The engine counts up to this many matches; beyond, it says only that
    // there are more.
    static constexpr unsigned kMaximum = 1000;

    enum class Search { FromTop, FromBottom, Next, Previous };

    // The search that a step forwards or backwards is now.
    Search step(bool backwards) const;
    // A search was asked for. A search from an end drops what the answers
    // of the searches before it would say.
    void asked(Search search);
    // The engine's answer to the oldest search not yet answered: it found
    // `count` matches (more than kMaximum: "more").
    void found(unsigned count);
    void not_found();
    // Whether the last answer showed that the page changed: the caller asks
    // for a search from the top.
    bool restart_needed() const { return m_restart_needed; }

    // The engine's selection may have moved (the user reached into the page,
    // the page was loaded again): the next step starts from an end.
    void forget() { m_anchored = false; }
    // No text: nothing to say, and answers still on their way say nothing.
    void clear();
    // No answer is on its way any more: the engine's web process is gone.
    void abandon();

    std::string text() const;
    bool nothing_found() const { return m_said == Said::NoMatches; }

private:
    // The oldest search not yet answered, if its answer still counts.
    std::optional<Search> answered();

    struct Asked {
        Search search;
        bool heard; // its answer still counts
    };
    enum class Said { Nothing, Place, NoMatches, More };

    std::deque<Asked> m_asked;
    Said m_said = Said::Nothing;
    unsigned m_place = 0; // 1-based, with Said::Place
    unsigned m_total = 0; // the last count, with Said::Place
    bool m_anchored = false;
    bool m_restart_needed = false;
};

} // namespace velmo::shell
