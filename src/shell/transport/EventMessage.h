#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmo::shell {

// The message that brings `event`, with its JSON payload, to the listed
// documents of one web view. Floating: sending it takes it over.
WebKitUserMessage* event_message(std::string_view event, const std::string& json,
                                 std::span<const std::uint64_t> documents);

} // namespace velmo::shell
