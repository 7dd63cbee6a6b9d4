#include "shell/window/MatchCount.h"

#include "shell/window/Words.h"

namespace velmo::shell {

namespace {

// The translated sentence with its numbers written in.
std::string numbers_in(const char* sentence, unsigned first, unsigned second)
{
    g_autofree char* text = g_strdup_printf(sentence, first, second);
    return text;
}

} // namespace

MatchCount::Search MatchCount::step(bool backwards) const
{
    if (!m_anchored)
        return backwards ? Search::FromBottom : Search::FromTop;
    return backwards ? Search::Previous : Search::Next;
}

void MatchCount::asked(Search search)
{
    if (search == Search::FromTop || search == Search::FromBottom) {
        for (auto& earlier : m_asked)
            earlier.heard = false;
        m_anchored = true;
    }
    m_restart_needed = false;
    m_asked.push_back({search, true});
}

std::optional<MatchCount::Search> MatchCount::answered()
{
    if (m_asked.empty())
        return std::nullopt;
    const Asked asked = m_asked.front();
    m_asked.pop_front();
    return asked.heard ? std::optional(asked.search) : std::nullopt;
}

void MatchCount::found(unsigned count)
{
    const auto search = answered();
    if (!search)
        return;
    if (count > kMaximum) {
        m_said = Said::More;
        return;
    }
    // A page that changed between two answers leaves no place to step from.
    const bool same_page = m_said == Said::Place && m_total == count;
    switch (*search) {
    case Search::FromTop:
        m_place = 1;
        break;
    case Search::FromBottom:
        m_place = count;
        break;
    case Search::Next:
    case Search::Previous:
        if (!same_page) {
            m_restart_needed = true;
            return;
        }
        m_place = *search == Search::Next ? m_place % count + 1 : (m_place + count - 2) % count + 1;
        break;
    }
    m_said = Said::Place;
    m_total = count;
}

void MatchCount::not_found()
{
    if (!answered())
        return;
    // The engine drops its selection when it finds nothing.
    m_anchored = false;
    m_said = Said::NoMatches;
}

void MatchCount::clear()
{
    for (auto& earlier : m_asked)
        earlier.heard = false;
    m_anchored = false;
    m_restart_needed = false;
    m_said = Said::Nothing;
}

void MatchCount::abandon()
{
    m_asked.clear();
    clear();
}

std::string MatchCount::text() const
{
    switch (m_said) {
    case Said::Nothing:
        return {};
    case Said::Place:
        // TRANSLATORS: which match of the page's is selected, and how many
        // there are: "3 of 12". "%1$Iu" writes the number in the digits of
        // the user's locale.
        return numbers_in(translated_plural("%1$u of %2$u", "%1$u of %2$u", m_total), m_place, m_total);
    case Said::NoMatches:
        return _("No matches");
    case Said::More:
        return numbers_in(translated_plural("More than %1$u match", "More than %1$u matches", kMaximum), kMaximum, 0);
    }
    return {};
}

} // namespace velmo::shell
