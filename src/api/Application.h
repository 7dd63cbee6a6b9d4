#pragma once

#include "api/StateRegistry.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <sys/types.h>

namespace velmo::api {

// What command bodies may ask of the running shell. Kept free of GTK so that
// command bodies can be tested against a fake.
class Application {
public:
    virtual ~Application() = default;

    // Main thread. Sends `event` with `payload` (JSON text) to every page
    // listener of it, in every web view. Returns false when it could not be sent.
    virtual bool emit_text(std::string_view event, std::string payload) = 0;

    // The same for a JSON value; an ordered_json keeps its keys in the order
    // they were written, which some payloads promise their listeners.
    template <class BasicJson>
    bool emit(std::string_view event, const BasicJson& payload)
    {
        return emit_text(event, payload.dump(-1, ' ', false, BasicJson::error_handler_t::replace));
    }

    // Any thread. Asks the event loop to end the process with `status`;
    // false once the loop no longer runs.
    virtual bool request_exit(int status) = 0;

    // Any thread. The exit clean-up, then the end of the process. For when
    // request_exit() can no longer be delivered.
    [[noreturn]] virtual void exit_now(int status) = 0;

    // Main thread. Collects the exit status of a child that nobody waits for,
    // without blocking; `on_exit` (may be empty) runs on the main thread.
    virtual void watch_child(pid_t pid, std::function<void(int wait_status)> on_exit) = 0;

    virtual StateRegistry& state() = 0;
};

using AppHandle = std::shared_ptr<Application>;

} // namespace velmo::api
