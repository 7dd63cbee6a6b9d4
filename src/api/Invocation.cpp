/*
 * Turns a command's result into compact JSON and hands it to the page's sink. A non-null sink
 * means an answer is still owed: send() moves it out, so later answers and the destructor find
 * nothing left to do.
 */
#include "api/Invocation.h"

namespace velmo::api {

std::string to_compact_json(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

InvocationResponder::InvocationResponder(std::unique_ptr<ReplySink> sink, std::string command)
    : m_sink(std::move(sink)), m_command(std::move(command))
{
}

InvocationResponder& InvocationResponder::operator=(InvocationResponder&& other) noexcept
{
    if (this != &other) {
        // The call held so far is rejected before its sink and name are overwritten, or its page
        // would wait forever.
        if (m_sink)
            send(false, "command " + m_command + " did not answer");
        m_sink = std::move(other.m_sink);
        m_command = std::move(other.m_command);
    }
    return *this;
}

InvocationResponder::~InvocationResponder()
{
    if (m_sink)
        send(false, "command " + m_command + " did not answer");
}

void InvocationResponder::resolve(const nlohmann::json& value)
{
    send(true, value);
}
void InvocationResponder::reject(const nlohmann::json& value)
{
    send(false, value);
}

void InvocationResponder::send(bool ok, const nlohmann::json& value)
{
    if (!m_sink)
        return; // answered already: the first answer stands
    // Emptied before the call, so answered() is already true while the sink runs.
    auto sink = std::move(m_sink);
    sink->send(ok, to_compact_json(value));
}

} // namespace velmo::api
