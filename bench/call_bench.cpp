// velmo-bench-call: the UI process's own work for one page call, without a
// window or a web process. A call arrives as a user message from the web
// process; the shell reads its fields, classes the caller, asks the access
// table, reads the payload, runs the command and builds the reply message.
// This is that path, the way MessageRouter takes it, for calls as the
// web process sends them:
//
//   panel          invoke("shell.app.version", {}) from the panel (the build's
//                  VELMO_PANEL_URL, an https address), over and over from the
//                  same document (the invoke benchmark's call)
//   new document   the same call, each from a document not seen before
//   stranger       the same call from a framed stranger, refused
//
//   velmo-bench-call [--calls N] [--batches B] [--json]
//
// Each message is made from serialised bytes, as the engine hands it over,
// before the clock starts; the reply is built and then dropped.

#include "BenchApplication.h"
#include "BenchFigures.h"
#include "BenchSettings.h"
#include "commands/CommandTable.h"
#include "config/EmbeddedContext.h"
#include "shell/calls/CallGate.h"
#include "shell/services/BuiltinServices.h"
#include "shell/transport/TransportProtocol.h"
#include "shell/transport/UserMessageReply.h"
#include "url/URLParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmo;
namespace protocol = shell::protocol;
using Clock = std::chrono::steady_clock;

constexpr char kStranger[] = "https://evil.test/p/frame";
constexpr char kCommand[] = "shell.app.version";
constexpr char kWindowLabel[] = "main";

struct Options {
    std::size_t calls = 1000; // per batch
    std::size_t batches = 200;
    bool json = false;
};

struct Row {
    const char* name;
    std::string address;
    std::string domain; // what document.domain says: the page's own host
    std::vector<std::string> ancestors;
    bool new_documents;
};

// The parameters of one call, as the web process builds them.
GVariant* invoke_parameters(const Row& row, std::uint64_t document_id)
{
    GVariantBuilder origins;
    g_variant_builder_init(&origins, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& origin : row.ancestors)
        g_variant_builder_add(&origins, "s", origin.c_str());
    GVariantBuilder sharers;
    g_variant_builder_init(&sharers, G_VARIANT_TYPE_STRING_ARRAY);
    return g_variant_new(protocol::kInvokeSignature, kCommand, static_cast<guint64>(document_id), row.address.c_str(),
                         row.domain.c_str(), FALSE, &origins, &sharers,
                         g_variant_new_variant(g_variant_new_string("{}")));
}

// The message as the UI process receives it: rebuilt from the bytes that
// crossed, not yet checked.
WebKitUserMessage* received(GVariant* parameters)
{
    g_autoptr(GVariant) sunk = g_variant_ref_sink(parameters);
    g_autoptr(GBytes) bytes = g_variant_get_data_as_bytes(sunk);
    GVariant* copy = g_variant_new_from_bytes(G_VARIANT_TYPE(protocol::kInvokeSignature), bytes, FALSE);
    return WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(protocol::kInvoke, copy)));
}

// Builds the reply the shell would send, and drops it.
class DroppedReply final : public api::ReplySink {
public:
    explicit DroppedReply(int& answers) : m_answers(answers) {}
    void send(bool ok, std::string json) override
    {
        g_object_unref(g_object_ref_sink(shell::reply_message(ok, json)));
        ++m_answers;
    }

private:
    int& m_answers;
};

// MessageRouter's way with a call, without the window (which shows the
// panel): the built-in service answers with the version, as
// shell.app.version does.
void handle(shell::CallGate& gate, const shell::CallSite& site, const api::AppHandle& app, WebKitUserMessage* message,
            int& answers)
{
    auto admitted = gate.admit(site, message, std::make_unique<DroppedReply>(answers));
    if (!admitted)
        return;
    auto payload = shell::CallGate::payload_of(message);
    if (!payload) {
        admitted->responder.reject(payload.error());
        return;
    }
    api::Invocation invocation {std::move(admitted->command), std::move(payload).value(), app,
                                std::move(admitted->responder)};
    invocation.responder.resolve(std::string(shell::kShellVersion));
}

// Microseconds per call, one figure per batch.
std::vector<double> measure(shell::CallGate& gate, const shell::CallSite& site, const api::AppHandle& app,
                            const Row& row, const Options& options)
{
    std::uint64_t document_id = 1;
    std::vector<double> batches;
    std::vector<WebKitUserMessage*> messages(options.calls);
    for (std::size_t batch = 0; batch < options.batches; ++batch) {
        for (auto& message : messages)
            message = received(invoke_parameters(row, row.new_documents ? ++document_id : 1));
        int answers = 0;
        const auto start = Clock::now();
        for (auto* message : messages)
            handle(gate, site, app, message, answers);
        const auto elapsed = Clock::now() - start;
        if (answers != static_cast<int>(messages.size())) {
            std::fprintf(stderr, "%s: %d answers to %zu calls\n", row.name, answers, messages.size());
            std::exit(1);
        }
        for (auto* message : messages)
            g_object_unref(message);
        batches.push_back(
            std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(messages.size()));
    }
    return batches;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!bench::parse_counts(argc, argv, options.json,
                             {{"--calls", &options.calls}, {"--batches", &options.batches}})) {
        std::fprintf(stderr, "usage: %s [--calls N] [--batches B] [--json]\n", argv[0]);
        return 2;
    }
    const auto panel = url::parse(bench::kPanelAddress);
    if (!panel || panel->scheme != "https") {
        std::fprintf(stderr, "%s measures calls from an https panel, not from \"%.*s\"\n", argv[0],
                     static_cast<int>(bench::kPanelAddress.size()), bench::kPanelAddress.data());
        return 2;
    }
    const auto embedded_context = config::build_embedded_context(commands::program_commands());
    shell::CallGate gate(embedded_context.access);
    const std::optional<url::Origin> shown = panel->origin();
    const shell::CallSite site {kWindowLabel, shown};
    // As the shell's router holds them.
    const protocol::KeptShapes shapes;
    const api::AppHandle app = std::make_shared<bench::BenchApplication>();
    const Row rows[] = {
        {"panel", panel->href(), panel->hostname(), {}, false},
        {"new document", panel->href(), panel->hostname(), {}, true},
        {"stranger", kStranger, "evil.test", {panel->origin().serialize()}, false},
    };

    if (options.json)
        std::printf("{\"calls\":%zu,\"batches\":%zu,\"rows\":[", options.calls, options.batches);
    else
        std::printf("UI-side work per call, %zu batches of %zu calls:\n", options.batches, options.calls);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto batches = measure(gate, site, app, rows[i], options);
        const double median = bench::percentile(batches, 0.5), p99 = bench::percentile(batches, 0.99);
        if (options.json)
            std::printf("%s{\"name\":\"%s\",\"median_us\":%.3f,\"p99_us\":%.3f}", i ? "," : "", rows[i].name, median,
                        p99);
        else
            std::printf("  %-13s median %6.2f µs, p99 %6.2f µs\n", rows[i].name, median, p99);
    }
    if (options.json)
        std::printf("]}\n");
    return 0;
}
