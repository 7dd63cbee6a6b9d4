#pragma once

#include "api/Invocation.h"
#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

// Reads one command's page arguments from its payload, one key at a time.
// Every error is the complete text the page's promise is rejected with.
//
// A payload that is a JSON value other than an object has no keys; a bytes
// payload fails whichever keyed argument is asked for first.
class ArgumentDecoder {
public:
    // `command` is the name the page called, which every error text names.
    ArgumentDecoder(std::string_view command, const api::Payload& payload);

    // Present and a JSON string; a present null is the wrong kind. The view
    // is into the payload (chunks are megabytes: no copy).
    Result<std::string_view> required_string(std::string_view key) const;
    // Absent or null: not given.
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    // Absent or null: `fallback`. Any JSON number, taken to the nearest float.
    Result<float> optional_f32(std::string_view key, float fallback) const;
    // Absent or null: `fallback`. Integers only; a number written with a
    // fraction or an exponent is the wrong kind even when it is whole, and a
    // negative one or one past the range is the wrong value, however long.
    Result<std::uint64_t> optional_u64(std::string_view key, std::uint64_t fallback) const;

private:
    // The value under `key`, or nullptr when there is none.
    Result<const nlohmann::json*> find(std::string_view key) const;
    // `fallback` when the key is absent or null, else what `convert` makes
    // of the value.
    template <class T, class Convert>
    Result<T> optional(std::string_view key, T fallback, Convert convert) const;
    std::string invalid(std::string_view key, std::string_view detail) const;
    std::string invalid_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const;
    std::string invalid_value(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

    std::string m_command;
    const api::Payload& m_payload;
};

// A short description of a received JSON value for error texts:
// `integer `5``, `floating point `1024.5``, `string "fast"`, `null`, `map`;
// a long integer as written, `integer `-10000000000000000000``.
std::string describe_json_value(const nlohmann::json& value);

// The nearest float to `value`; beyond the float range that is an infinity.
float nearest_float(double value);

} // namespace velmo::commands
