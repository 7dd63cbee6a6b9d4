/*
 * Packs an event's name, its JSON text and the ids of its target documents into one user message.
 */
#include "shell/transport/EventMessage.h"

#include "shell/transport/TransportProtocol.h"

namespace velmo::shell {

WebKitUserMessage* event_message(std::string_view event, const std::string& json,
                                 std::span<const std::uint64_t> documents)
{
    GVariantBuilder ids;
    g_variant_builder_init(&ids, G_VARIANT_TYPE("at"));
    for (std::uint64_t id : documents)
        g_variant_builder_add(&ids, "t", static_cast<guint64>(id));
    // g_variant_new() reads a string up to its NUL, which a string_view need not have.
    std::string name(event);
    GVariant* parameters = g_variant_new(protocol::kEventSignature, name.c_str(), json.c_str(), &ids);
    return webkit_user_message_new(protocol::kEvent, parameters);
}

} // namespace velmo::shell
