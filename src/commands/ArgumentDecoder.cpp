#include "commands/ArgumentDecoder.h"

#include "api/JsonParser.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace velmo::commands {

using nlohmann::json;

ArgumentDecoder::ArgumentDecoder(std::string_view command, const api::Payload& payload)
    : m_command(command), m_payload(payload)
{
}

Result<const json*> ArgumentDecoder::find(std::string_view key) const
{
    const json* object = std::get_if<json>(&m_payload);
    if (!object) {
        return fail(invalid(key,
                            "command " + m_command + " expected a value for key " + std::string(key)
                                + " but the IPC call used a bytes payload"));
    }
    if (!object->is_object())
        return static_cast<const json*>(nullptr);
    auto it = object->find(key);
    if (it == object->end())
        return static_cast<const json*>(nullptr);
    return &*it;
}

Result<std::string_view> ArgumentDecoder::required_string(std::string_view key) const
{
    auto found = find(key);
    if (!found)
        return fail(found.error());
    const json* value = *found;
    if (!value)
        return fail(invalid(key, "command " + m_command + " missing required key " + std::string(key)));
    if (!value->is_string())
        return fail(invalid_type(key, *value, "a string"));
    return std::string_view(value->get_ref<const std::string&>());
}

template <class T, class Convert>
Result<T> ArgumentDecoder::optional(std::string_view key, T fallback, Convert convert) const
{
    auto found = find(key);
    if (!found)
        return fail(found.error());
    const json* value = *found;
    if (!value || value->is_null())
        return fallback;
    return convert(*value);
}

Result<std::optional<std::string>> ArgumentDecoder::optional_string(std::string_view key) const
{
    using Text = std::optional<std::string>;
    return optional<Text>(key, std::nullopt, [&](const json& value) -> Result<Text> {
        if (!value.is_string())
            return fail(invalid_type(key, value, "a string"));
        return Text(value.get_ref<const std::string&>());
    });
}

Result<float> ArgumentDecoder::optional_f32(std::string_view key, float fallback) const
{
    return optional<float>(key, fallback, [&](const json& value) -> Result<float> {
        switch (value.type()) {
        case json::value_t::number_unsigned:
            return static_cast<float>(value.get<std::uint64_t>());
        case json::value_t::number_integer:
            return static_cast<float>(value.get<std::int64_t>());
        case json::value_t::number_float:
            return nearest_float(value.get<double>());
        default:
            if (api::is_long_integer(value))
                return nearest_float(api::long_integer_value(value));
            return fail(invalid_type(key, value, "f32"));
        }
    });
}

Result<std::uint64_t> ArgumentDecoder::optional_u64(std::string_view key, std::uint64_t fallback) const
{
    return optional<std::uint64_t>(key, fallback, [&](const json& value) -> Result<std::uint64_t> {
        switch (value.type()) {
        case json::value_t::number_unsigned:
            return value.get<std::uint64_t>();
        case json::value_t::number_integer: {
            // The reader gives a signed integer for every number written with a
            // minus sign, "-0" included; only the negative ones are out of range.
            const std::int64_t signed_value = value.get<std::int64_t>();
            if (signed_value < 0)
                return fail(invalid_value(key, value, "u64"));
            return static_cast<std::uint64_t>(signed_value);
        }
        default:
            // An integer all the same, whatever its size: out of range.
            if (api::is_long_integer(value))
                return fail(invalid_value(key, value, "u64"));
            return fail(invalid_type(key, value, "u64"));
        }
    });
}

std::string ArgumentDecoder::invalid(std::string_view key, std::string_view detail) const
{
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += m_command;
    text += "`: ";
    text += detail;
    return text;
}

std::string ArgumentDecoder::invalid_type(std::string_view key, const json& value, std::string_view expected) const
{
    return invalid(key, "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

std::string ArgumentDecoder::invalid_value(std::string_view key, const json& value, std::string_view expected) const
{
    return invalid(key, "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
}

std::string describe_json_value(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned:
    case json::value_t::number_integer:
        return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        // Quoted and escaped as JSON, so that quotes and control characters in
        // the page's text cannot blur the message.
        return "string " + api::to_compact_json(value);
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
        if (api::is_long_integer(value))
            return "integer `" + std::string(api::long_integer_text(value)) + "`";
        return "byte array";
    case json::value_t::discarded:
        break;
    }
    return "no value";
}

float nearest_float(double value)
{
    if (std::isnan(value) || std::fabs(value) <= FLT_MAX)
        return static_cast<float>(value);
    // Converting a double beyond the float range is undefined; round it as
    // IEEE 754 would. Halfway between FLT_MAX and the next power of two the
    // tie goes to the even neighbour, the infinity.
    const double overflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    const float magnitude = std::fabs(value) < overflow ? FLT_MAX : std::numeric_limits<float>::infinity();
    return std::signbit(value) ? -magnitude : magnitude;
}

} // namespace velmo::commands
