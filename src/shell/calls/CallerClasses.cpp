/*
 * Turns the caller tuple of a message into the form the access check works on: a local, remote or
 * opaque caller, the origin of its top-level document, and its sharers. CallerClasses::of() looks
 * the tuple up by its serialised bytes and runs classify() only when they are new. Whatever cannot
 * be parsed becomes an opaque caller or a missing origin, never a local or remote one.
 */
#include "shell/calls/CallerClasses.h"

#include "shell/engine/LocalFiles.h"
#include "shell/transport/TransportProtocol.h"
#include "url/URLParser.h"

namespace velmo::shell {

namespace {

// The address a document is judged by: its own, or at its relaxed domain.
std::optional<url::URL> judged_address(url::URL address, std::optional<std::string_view> domain)
{
    if (!domain || !address.host || address.hostname() == *domain)
        return address;
    auto relaxed = url::parse(*domain, std::move(address), url::StateOverride::Hostname);
    if (!relaxed)
        return std::nullopt;
    return std::move(relaxed).value();
}

// The view points into the variant's own memory, so it must not outlive the variant.
std::string_view string_of(GVariant* value)
{
    gsize length = 0;
    const char* text = g_variant_get_string(value, &length);
    return std::string_view(text, length);
}

// Reads a caller with typed getters: a format string would be parsed anew
// at every field.
ClassedCaller classify(GVariant* caller)
{
    g_autoptr(GVariant) document_id = g_variant_get_child_value(caller, 0);
    g_autoptr(GVariant) address = g_variant_get_child_value(caller, 1);
    g_autoptr(GVariant) domain = g_variant_get_child_value(caller, 2);
    g_autoptr(GVariant) opaque_origin = g_variant_get_child_value(caller, 3);
    g_autoptr(GVariant) ancestors = g_variant_get_child_value(caller, 4);
    g_autoptr(GVariant) sharers = g_variant_get_child_value(caller, 5);
    std::vector<std::string> ancestor_origins(g_variant_n_children(ancestors));
    for (gsize i = 0; i < ancestor_origins.size(); ++i) {
        g_autoptr(GVariant) origin = g_variant_get_child_value(ancestors, i);
        ancestor_origins[i] = string_of(origin);
    }
    const bool opaque = g_variant_get_boolean(opaque_origin) != FALSE;
    // The ancestors run from the parent outwards, so the last one is the top-level document; with
    // none, the document is itself the top. That origin is taken from the address as sent, without
    // the relaxed domain.
    ClassedCaller classed {
        g_variant_get_uint64(document_id),
        classify_caller(g_variant_get_string(address, nullptr), opaque, ancestor_origins, string_of(domain)),
        ancestor_origins.empty() ? (opaque ? std::nullopt : document_origin(string_of(address)))
                                 : document_origin(ancestor_origins.back()),
        {}};
    classed.sharers.reserve(g_variant_n_children(sharers));
    for (gsize i = 0; i < g_variant_n_children(sharers); ++i) {
        g_autoptr(GVariant) origin = g_variant_get_child_value(sharers, i);
        classed.sharers.push_back(classify_caller(g_variant_get_string(origin, nullptr), false));
    }
    return classed;
}

} // namespace

config::Caller classify_caller(const char* address, bool opaque_origin, std::span<const std::string> ancestor_origins,
                               std::optional<std::string_view> domain)
{
    if (opaque_origin || !address)
        return config::OpaqueCaller {};
    auto parsed = url::parse(address);
    if (!parsed)
        return config::OpaqueCaller {};
    auto judged = judged_address(std::move(parsed).value(), domain);
    if (!judged)
        return config::OpaqueCaller {};
    if (judged->scheme != protocol::kLocalScheme)
        return config::RemoteCaller {std::move(*judged)};
    // An address in our scheme that is not one of our pages is opaque, not remote, so rules for
    // remote addresses are not applied to it.
    if (!LocalFiles::is_local(*judged))
        return config::OpaqueCaller {};
    // Framed by a stranger, our own page would act for it: it is then
    // nobody's page rather than ours.
    for (const auto& origin : ancestor_origins) {
        auto ancestor = url::parse(origin);
        if (!ancestor || !LocalFiles::is_local(*ancestor))
            return config::OpaqueCaller {};
    }
    return config::LocalCaller {};
}

std::optional<url::Origin> document_origin(std::string_view address)
{
    auto parsed = url::parse(address);
    if (!parsed)
        return std::nullopt;
    // By the URL standard a scheme of this kind has an opaque origin, which equals no other. The
    // tuple is built by hand so that two local pages compare as the same origin.
    if (LocalFiles::is_local(*parsed))
        return url::Origin::tuple(parsed->scheme, *parsed->host, std::nullopt);
    url::Origin origin = parsed->origin();
    if (origin.is_opaque())
        return std::nullopt;
    return origin;
}

// The document id is among the compared bytes, so two documents at the same address get separate
// entries. The returned reference points into m_entries and holds only until the next of(),
// forget() or clear().
const ClassedCaller& CallerClasses::of(GVariant* caller)
{
    const std::string_view bytes(static_cast<const char*>(g_variant_get_data(caller)), g_variant_get_size(caller));
    auto same = [&](std::size_t i) { return m_entries[i].bytes == bytes; };
    // Repeated calls from one document are answered here without a search. The bounds test is
    // needed because m_last may lie past the end after forget() or clear().
    if (m_last < m_entries.size() && same(m_last))
        return m_entries[m_last].classed;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (same(i)) {
            m_last = i;
            return m_entries[i].classed;
        }
    }
    Entry entry {std::string(bytes), classify(caller)};
    if (m_entries.size() < kKept) {
        m_last = m_entries.size();
        m_entries.push_back(std::move(entry));
    } else {
        // When full, the cache overwrites its slots in turn, whichever were used last. With room
        // for 4 the replaced slots would be 0, 1, 2, 3 and then 0 again.
        m_last = m_oldest;
        m_oldest = (m_oldest + 1) % kKept;
        m_entries[m_last] = std::move(entry);
    }
    return m_entries[m_last].classed;
}

void CallerClasses::forget(std::uint64_t document_id)
{
    if (std::erase_if(m_entries, [&](const Entry& entry) { return entry.classed.document_id == document_id; }) > 0) {
        // Erasing shifts the later entries down, so the old index could name another entry. The
        // end index matches none, and the next of() searches the whole list.
        m_last = m_entries.size();
        m_oldest = 0;
    }
}

void CallerClasses::clear()
{
    m_entries.clear();
    m_last = 0;
    m_oldest = 0;
}

} // namespace velmo::shell
