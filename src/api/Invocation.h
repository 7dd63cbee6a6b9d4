#pragma once

#include "api/Application.h"
#include "api/StateRegistry.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmo::api {

using Bytes = std::vector<std::uint8_t>;
// An object payload (any JSON value the page passed), or raw bytes when the
// page passed an ArrayBuffer or a typed array.
using Payload = std::variant<nlohmann::json, Bytes>;

// Where an answer goes: the transport back to the calling page.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // `json` is compact JSON text; `ok` resolves, otherwise rejects.
    virtual void send(bool ok, std::string json) = 0;
};

// Answers one invocation, once. Move-only. A responder destroyed without an
// answer rejects, so that a handler that forgets never leaves the page hanging.
class InvocationResponder {
public:
    InvocationResponder(std::unique_ptr<ReplySink> sink, std::string command);
    InvocationResponder(InvocationResponder&&) noexcept = default;
    InvocationResponder& operator=(InvocationResponder&&) noexcept;
    InvocationResponder(const InvocationResponder&) = delete;
    InvocationResponder& operator=(const InvocationResponder&) = delete;
    ~InvocationResponder();

    void resolve(const nlohmann::json& value);
    void reject(const nlohmann::json& value);
    bool answered() const { return m_sink == nullptr; }

private:
    void send(bool ok, const nlohmann::json& value);

    std::unique_ptr<ReplySink> m_sink;
    std::string m_command;
};

// One call of page script to a native command.
struct Invocation {
    std::string command;
    Payload payload;
    AppHandle app;
    InvocationResponder responder;

    StateRegistry& state() const { return app->state(); }
};

// Returns whether it handled the command name. When it returns true it has
// answered the responder; when false it has left the invocation untouched.
using CommandHandler = std::function<bool(Invocation&)>;

// Compact JSON; invalid UTF-8 in strings becomes U+FFFD rather than throwing.
std::string to_compact_json(const nlohmann::json& value);

} // namespace velmo::api
