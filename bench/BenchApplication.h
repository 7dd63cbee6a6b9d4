#pragma once

// The running shell as far as the update commands need it, for timing them
// outside a window. Events are serialised as the shell does before sending
// them, then dropped: the page of the benchmark listens to none.

#include "api/Application.h"
#include "api/Invocation.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace velmo::bench {

class BenchApplication final : public api::Application {
public:
    bool emit_text(std::string_view, std::string payload) override
    {
        last_event = std::move(payload);
        return true;
    }
    bool request_exit(int) override { return false; }
    [[noreturn]] void exit_now(int status) override { _exit(status); }
    void watch_child(pid_t, std::function<void(int)>) override {}
    api::StateRegistry& state() override { return m_state; }

    std::string last_event;

private:
    api::StateRegistry m_state;
};

// Keeps the one answer a call gets.
struct Answer {
    bool given = false;
    bool ok = false;
    std::string json;
};

class AnswerSink final : public api::ReplySink {
public:
    explicit AnswerSink(std::shared_ptr<Answer> answer) : m_answer(std::move(answer)) {}
    void send(bool ok, std::string json) override
    {
        m_answer->given = true;
        m_answer->ok = ok;
        m_answer->json = std::move(json);
    }

private:
    std::shared_ptr<Answer> m_answer;
};

inline api::Invocation invocation_of(std::string command, api::Payload payload, api::AppHandle app,
                                     std::shared_ptr<Answer> answer)
{
    api::InvocationResponder responder(std::make_unique<AnswerSink>(std::move(answer)), command);
    return api::Invocation {std::move(command), std::move(payload), std::move(app), std::move(responder)};
}

} // namespace velmo::bench
