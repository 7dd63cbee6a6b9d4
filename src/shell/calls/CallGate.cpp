/*
 * Decides whether a message from a web process may go on, and unpacks it in two steps. admit()
 * checks the shape, has allows() judge the command and caller, and either answers through the sink
 * or hands back the responder. payload_of() then reads the payload from the same message. The
 * caller's classification comes from the cache in m_classes.
 */
#include "shell/calls/CallGate.h"

#include "api/JsonParser.h"
#include "shell/transport/TransportProtocol.h"

#include <algorithm>

namespace velmo::shell {

namespace {

Result<api::Payload> payload_from(GVariant* boxed)
{
    g_autoptr(GVariant) inner = g_variant_get_variant(boxed);
    // Starts as the failure and is replaced only on success, so a wrong type, a missing NUL and
    // unparsable JSON all end in this same error.
    Result<api::Payload> payload = fail(std::string("malformed invoke payload"));
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) {
        // The serialised bytes, not g_variant_get_string(): that would check
        // megabytes of text for UTF-8 once more, and the JSON parser checks
        // every byte anyway. A serialised string ends in one NUL.
        const auto* data = static_cast<const char*>(g_variant_get_data(inner));
        const gsize size = g_variant_get_size(inner);
        // The size test comes first because size - 1 would wrap around at zero. For "{}" the size
        // is 3 and the text is the first 2 bytes.
        if (data && size > 0 && data[size - 1] == '\0') {
            const std::string_view text(data, size - 1);
            // What most calls carry, and what the page API sends for no
            // arguments: not worth a parser.
            if (text == "{}")
                payload = api::Payload(nlohmann::json::object());
            else if (auto json = api::parse_json_payload(text))
                payload = api::Payload(std::move(*json));
        }
    } else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(inner, &size, 1));
        payload = api::Payload(api::Bytes(data, data + size));
    }
    return payload;
}

} // namespace

std::optional<AdmittedCall> CallGate::admit(const CallSite& site, WebKitUserMessage* message,
                                            std::unique_ptr<api::ReplySink> sink)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!protocol::has_shape(parameters, protocol::kInvokeSignature)
        && !protocol::has_shape(parameters, protocol::kMayInvokeSignature)) {
        // No command name has been read yet, so the responder gets an empty one.
        api::InvocationResponder(std::move(sink), "").reject("malformed invoke message");
        return std::nullopt;
    }
    // The payload, the last field of a call, is left where it is.
    g_autoptr(GVariant) name = g_variant_get_child_value(parameters, 0);
    g_autoptr(GVariant) caller = g_variant_get_child_value(parameters, 1);
    gsize length = 0;
    const char* text = g_variant_get_string(name, &length);
    std::string command(text, length);
    api::InvocationResponder responder(std::move(sink), command);
    if (!allows(site, command, caller)) {
        responder.reject(config::refusal_text(command));
        return std::nullopt;
    }
    // allows() has just looked up this caller, so of() finds the entry again without classifying
    // it anew.
    return AdmittedCall {std::move(command), m_classes.of(caller).document_id, std::move(responder)};
}

bool CallGate::allows(const CallSite& site, const std::string& command, GVariant* caller)
{
    const ClassedCaller& classed = m_classes.of(caller);
    // An opaque or unparsable top-level document has no origin and is refused here, before the
    // access table is asked.
    if (!classed.top_origin || !site.shown_origin || !classed.top_origin->is_same_origin(*site.shown_origin))
        return false;
    auto allowed = [&](const config::Caller& who) {
        return m_access.decide({command, site.window_label, site.window_label, who});
    };
    // Each sharer must be allowed the command as well, so one refused sharer refuses the call.
    // With no sharers the caller alone decides.
    return allowed(classed.caller) && std::ranges::all_of(classed.sharers, allowed);
}

Result<api::Payload> CallGate::payload_of(WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // admit() also lets through the question form, which has no payload, so the shape is checked
    // again before field 2 is read.
    if (!protocol::has_shape(parameters, protocol::kInvokeSignature))
        return fail(std::string("malformed invoke message"));
    g_autoptr(GVariant) boxed = g_variant_get_child_value(parameters, 2);
    return payload_from(boxed);
}

} // namespace velmo::shell
