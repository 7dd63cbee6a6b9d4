// Opens the shell's own placeholder page in a real web view and checks what
// the page itself sees: the document the shell served (decompressed, byte for
// byte the file of the frontend directory, of the placeholder's size), an
// empty body, and the page API and init script in place before the
// document's own content, and a command name with a NUL in it refused as a
// whole rather than cut short.
//
// The shell ends the process itself, so this is a plain program: exit status
// 0 means every check held.

#include "base/Environment.h"
#include "commands/CommandTable.h"
#include "config/EmbeddedContext.h"
#include "shell/ShellApplication.h"
#include "shell/window/WindowDescription.h"
#include "TestSettings.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kProbeScript[] = R"js(
(function () {
    var sawApiBeforeContent = typeof window.__VELMO_SHELL__ === "object" && document.body === null;
    function outcome(promise) {
        return promise.then(function (value) { return { resolved: value }; },
                            function (value) { return { rejected: value }; });
    }
    addEventListener("load", function () {
        // A name that only starts like a granted one must not pass for it.
        var nulName = outcome(window.__VELMO_SHELL__.invoke("tts_stop\u0000x", { nulName: true }));
        fetch(location.href).then(function (response) {
            return response.text().then(function (text) {
                return { status: response.status, type: response.headers.get("content-type") || document.contentType, text: text };
            });
        }).then(function (served) {
            return nulName.then(function (nul) { return { served: served, nul: nul }; });
        }).then(function (seen) {
            return window.__VELMO_SHELL__.invoke("tts_stop", {
                url: location.href,
                doctype: document.doctype ? document.doctype.name : null,
                bodyChildren: document.body.childNodes.length,
                bodyText: document.body.innerHTML,
                apiBeforeContent: sawApiBeforeContent,
                served: seen.served,
                nulName: seen.nul,
            });
        });
    });
})();
)js";

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The size the placeholder has always had: its comment is what may change,
// and a rewording must keep it.
constexpr std::size_t kPlaceholderSize = 472;

int failures = 0;
int checks = 0;
bool nul_name_reached_the_handler = false;

void check(bool ok, const std::string& what)
{
    ++checks;
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++failures;
}

bool report(velmo::api::Invocation& invocation)
{
    if (invocation.command != "tts_stop")
        return false;
    const auto& seen = std::get<nlohmann::json>(invocation.payload);
    if (seen.contains("nulName") && seen["nulName"] == true) {
        nul_name_reached_the_handler = true;
        invocation.responder.resolve("reached the handler");
        return true;
    }
    std::printf("page reported: %s\n", seen.dump().c_str());
    const std::string expected = read_file(std::string(velmo::test::kPlaceholderFile).c_str());
    check(seen.value("url", "") == "velmo-app://localhost/index.html", "the page is the shell's own index.html");
    check(seen.value("doctype", "") == "html", "it has the html doctype");
    check(seen.value("bodyChildren", -1) == 0 && seen.value("bodyText", "x").empty(), "its body is empty");
    check(seen.value("apiBeforeContent", false), "the page API exists before the document's content");
    const auto& served = seen["served"];
    check(served.value("status", 0) == 200, "served with status 200");
    check(served["type"].is_string() && served["type"].get<std::string>().starts_with("text/html"),
          "served as text/html");
    check(served.value("text", "") == expected,
          "served decompressed, byte for byte the file (" + std::to_string(expected.size()) + " bytes)");
    check(expected.size() == kPlaceholderSize, "the placeholder is " + std::to_string(kPlaceholderSize) + " bytes");
    check(!nul_name_reached_the_handler
              && seen["nulName"]
                  == nlohmann::json {{"rejected", std::string("Command tts_stop\0x not allowed by ACL", 37)}},
          "a name with a NUL in it is refused as it was called, not cut at the NUL");
    invocation.responder.resolve(nullptr);
    std::printf("%d passed, %d failed\n", checks - failures, failures);
    invocation.app->request_exit(failures == 0 ? 0 : 1);
    return true;
}

} // namespace

int main()
{
    velmo::keep_users_environment();
    auto shell = std::make_shared<velmo::shell::ShellApplication>(
        velmo::config::build_embedded_context(velmo::commands::program_commands()));
    shell->set_command_handler(report);
    shell->set_startup_hook([](velmo::shell::ShellApplication& app) -> velmo::Result<velmo::Done> {
        g_timeout_add_seconds(
            60,
            [](gpointer) -> gboolean {
                std::printf("FAILED: the page never reported\n");
                std::fflush(stdout);
                _exit(2);
            },
            nullptr);
        velmo::shell::WindowDescription builder;
        builder.label = "main";
        builder.title = "local page probe";
        builder.content = velmo::shell::LocalContent {"index.html"};
        builder.init_scripts.push_back({kProbeScript, true});
        return app.create_window(std::move(builder));
    });
    auto error = shell->run();
    std::fprintf(stderr, "the shell could not run: %s\n", error.c_str());
    return 3;
}
