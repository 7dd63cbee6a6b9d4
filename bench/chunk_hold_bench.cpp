// velmo-bench-chunk-hold: how long one installer chunk keeps the UI thread
// busy. The shell handles a call on its main loop: it parses the payload's
// JSON text, then runs the command, which decodes the base64 and appends it
// to the file. A chunk that takes longer than a frame (16 ms at 60 Hz)
// stalls the window while an update streams in.
//
//   velmo-bench-chunk-hold [--chunks N] [--chunk-bytes B] [--json]
//
// Writes into a fresh directory under $TMPDIR (or /tmp) and removes it.

#include "api/JsonParser.h"
#include "app/LargePayloads.h"
#include "base/Environment.h"
#include "BenchApplication.h"
#include "BenchFigures.h"
#include "commands/CommandTable.h"
#include "commands/update/UpdateSlot.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.0;
constexpr char kInstallerName[] = "bench.AppImage";

struct Options {
    std::size_t chunks = 100;
    std::size_t chunk_bytes = 1 << 20;
    bool json = false;
};

std::string random_bytes(std::size_t size)
{
    std::mt19937_64 generator(20240611);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// RFC 4648 base64 with padding, as a page's btoa() gives it.
std::string encode_base64(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

// A private staging directory for this run, made the shell's through TMPDIR.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmo-bench.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_path = pattern;
        ::setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    std::string m_path;
};

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

[[noreturn]] void give_up(const char* what, const bench::Answer& answer)
{
    std::fprintf(stderr, "%s failed: %s\n", what, answer.given ? answer.json.c_str() : "(no answer)");
    std::exit(1);
}

bench::Answer call(const api::AppHandle& app, const char* command, nlohmann::json arguments)
{
    auto answer = std::make_shared<bench::Answer>();
    auto invocation = bench::invocation_of(command, api::Payload(std::move(arguments)), app, answer);
    if (!commands::dispatch_command(invocation))
        give_up(command, *answer);
    return *answer;
}

struct Sample {
    double total_ms;
    double parse_ms;
};

// One chunk as the main loop sees it: the payload text to JSON, the call,
// and freeing both.
Sample handle_chunk(const api::AppHandle& app, const std::string& payload_text)
{
    auto answer = std::make_shared<bench::Answer>();
    const auto start = Clock::now();
    Clock::time_point parsed;
    {
        // The transport's own payload parser, as the shell runs it.
        auto arguments = api::parse_json_payload(payload_text);
        parsed = Clock::now();
        if (!arguments)
            give_up("parsing the payload", *answer);
        auto invocation = bench::invocation_of("velmo_update_chunk", api::Payload(std::move(*arguments)), app, answer);
        commands::dispatch_command(invocation);
    }
    const auto end = Clock::now();
    if (!answer->ok)
        give_up("velmo_update_chunk", *answer);
    return {milliseconds(end - start), milliseconds(parsed - start)};
}

} // namespace

int main(int argc, char** argv)
{
    velmo::keep_users_environment(); // as main does: the update's directory is read from it
    Options options;
    if (!bench::parse_counts(argc, argv, options.json,
                             {{"--chunks", &options.chunks}, {"--chunk-bytes", &options.chunk_bytes}})) {
        std::fprintf(stderr, "usage: %s [--chunks N] [--chunk-bytes B] [--json]\n", argv[0]);
        return 2;
    }
    ScratchDirectory scratch;
    app::keep_large_buffers_in_the_heap(); // as the program does before it builds the shell

    auto app = std::make_shared<bench::BenchApplication>();
    app->state().manage(std::make_shared<commands::UpdateSlot>());
    const std::string payload_text = nlohmann::json {{"data", encode_base64(random_bytes(options.chunk_bytes))}}.dump();
    const std::uint64_t total = options.chunks * options.chunk_bytes;
    if (auto begun = call(app, "velmo_update_begin", {{"filename", kInstallerName}, {"total", total}}); !begun.ok)
        give_up("velmo_update_begin", begun);

    std::vector<double> totals, parses;
    for (std::size_t i = 0; i < options.chunks; ++i) {
        const Sample sample = handle_chunk(app, payload_text);
        totals.push_back(sample.total_ms);
        parses.push_back(sample.parse_ms);
    }

    const double median = bench::percentile(totals, 0.5);
    const double p99 = bench::percentile(totals, 0.99);
    const double max = *std::max_element(totals.begin(), totals.end());
    const double parse_median = bench::percentile(parses, 0.5);
    if (options.json) {
        std::printf("{\"chunks\":%zu,\"chunk_bytes\":%zu,\"median_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f,"
                    "\"parse_median_ms\":%.3f,\"budget_ms\":%.1f}\n",
                    options.chunks, options.chunk_bytes, median, p99, max, parse_median, kFrameBudgetMs);
    } else {
        std::printf("main-loop hold per %zu-byte chunk over %zu chunks:\n"
                    "  median %.2f ms (of which JSON parse %.2f ms), p99 %.2f ms, max %.2f ms; frame budget %.0f ms\n",
                    options.chunk_bytes, options.chunks, median, parse_median, p99, max, kFrameBudgetMs);
    }
    return 0;
}
