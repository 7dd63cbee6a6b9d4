#pragma once

#include "api/Application.h"
#include "api/Invocation.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmo::testing {

// Stands in for the running shell: records what command bodies ask of it.
class FakeApplication : public api::Application {
public:
    struct Emitted {
        std::string event;
        std::string payload; // compact JSON, as the page would receive it
    };

    bool emit_text(std::string_view event, std::string payload) override
    {
        emitted.push_back({std::string(event), std::move(payload)});
        return emit_succeeds;
    }
    bool request_exit(int status) override
    {
        exit_requests.push_back(status);
        return loop_running;
    }
    [[noreturn]] void exit_now(int status) override { std::_Exit(status); }
    void watch_child(pid_t pid, std::function<void(int)>) override { watched.push_back(pid); }
    api::StateRegistry& state() override { return registry; }

    std::vector<Emitted> emitted;
    std::vector<int> exit_requests;
    std::vector<pid_t> watched;
    bool emit_succeeds = true;
    bool loop_running = true;
    api::StateRegistry registry;
};

// Collects the one answer that a responder sends.
struct RecordedReply {
    bool answered = false;
    bool ok = false;
    std::string json;
    int count = 0;
};

class RecordingSink : public api::ReplySink {
public:
    explicit RecordingSink(std::shared_ptr<RecordedReply> reply) : m_reply(std::move(reply)) {}
    void send(bool ok, std::string json) override
    {
        m_reply->answered = true;
        m_reply->ok = ok;
        m_reply->json = std::move(json);
        ++m_reply->count;
    }

private:
    std::shared_ptr<RecordedReply> m_reply;
};

inline api::Invocation make_invocation(std::string command, api::Payload payload, api::AppHandle app,
                                       std::shared_ptr<RecordedReply> reply)
{
    api::InvocationResponder responder(std::make_unique<RecordingSink>(reply), command);
    return api::Invocation {std::move(command), std::move(payload), std::move(app), std::move(responder)};
}

} // namespace velmo::testing
