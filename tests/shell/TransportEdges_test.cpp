// The parts of the invoke transport that decide who is calling and who hears
// an event; they need no display.

#include "base/GObjectRef.h"
#include "commands/ArgumentDecoder.h"
#include "commands/CommandTable.h"
#include "commands/speech/SpeechArguments.h"
#include "config/EmbeddedContext.h"
#include "shell/calls/CallerClasses.h"
#include "shell/calls/CallGate.h"
#include "shell/services/EventListeners.h"
#include "shell/transport/TransportProtocol.h"
#include "shell/transport/UserMessageReply.h"
#include "shell/web-process/BoundOrigins.h"
#include "shell/web-process/CommandName.h"
#include "shell/web-process/PayloadVariant.h"
#include "url/URLParser.h"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

enum class Kind { Local, Remote, Opaque };

Kind kind_of(const config::Caller& caller)
{
    if (std::holds_alternative<config::LocalCaller>(caller))
        return Kind::Local;
    if (std::holds_alternative<config::RemoteCaller>(caller))
        return Kind::Remote;
    return Kind::Opaque;
}

// A caller as the web process says it (protocol::kCallerSignature), floating.
GVariant* caller_variant(std::uint64_t document_id, const char* address, const char* domain,
                         std::initializer_list<const char*> sharers = {},
                         std::initializer_list<const char*> ancestor_origins = {})
{
    GVariantBuilder ancestors;
    g_variant_builder_init(&ancestors, G_VARIANT_TYPE_STRING_ARRAY);
    for (const char* origin : ancestor_origins)
        g_variant_builder_add(&ancestors, "s", origin);
    GVariantBuilder shared;
    g_variant_builder_init(&shared, G_VARIANT_TYPE_STRING_ARRAY);
    for (const char* origin : sharers)
        g_variant_builder_add(&shared, "s", origin);
    return g_variant_new(protocol::kCallerSignature, static_cast<guint64>(document_id), address, domain, FALSE,
                         &ancestors, &shared);
}

TEST(ClassifyCaller, FromTheDocumentAddressTheEngineReported)
{
    using Origins = std::vector<std::string>;
    struct Case {
        const char* address;
        bool opaque_origin;
        Origins ancestors;
        Kind expected;
    };
    const Case cases[] = {
        {"velmo-app://localhost/index.html", false, {}, Kind::Local},
        {"velmo-app://localhost/index.html", true, {}, Kind::Opaque}, // our page, sandboxed
        {"https://app.velmo.example/app/raviv-utilities?standalone=1", false, {}, Kind::Remote},
        {"https://app.velmo.example/", true, {}, Kind::Opaque}, // sandboxed iframe at a trusted address
        {"data:text/html,<p>hi", false, {}, Kind::Remote},      // refused later by the table
        {"about:blank", false, {}, Kind::Remote},
        {"", false, {}, Kind::Opaque},
        {"not a url", false, {}, Kind::Opaque},
        {"VELMO-APP://localhost/index.html", false, {}, Kind::Local}, // schemes are case-insensitive
        // The scheme alone is not the shell's: only its one host serves pages.
        {"velmo-app://evil.test/index.html", false, {}, Kind::Opaque},
        {"velmo-app://LOCALHOST/index.html", false, {}, Kind::Opaque},
        {"velmo-app://localhost:8080/index.html", false, {}, Kind::Opaque},
        {"velmo-app://user@localhost/index.html", false, {}, Kind::Opaque},
        {"velmo-app:index.html", false, {}, Kind::Opaque},
        // Our page inside our page is ours; inside anyone else's it is nobody's.
        {"velmo-app://localhost/inner.html", false, {"velmo-app://localhost"}, Kind::Local},
        {"velmo-app://localhost/index.html", false, {"https://evil.test"}, Kind::Opaque},
        {"velmo-app://localhost/index.html", false, {"velmo-app://localhost", "https://evil.test"}, Kind::Opaque},
        {"velmo-app://localhost/index.html", false, {"https://app.velmo.example"}, Kind::Opaque},
        {"velmo-app://localhost/index.html", false, {"null"}, Kind::Opaque},
        {"velmo-app://localhost/index.html", false, {"velmo-app://evil.test"}, Kind::Opaque},
        // A remote page keeps its own address wherever it is framed.
        {"https://evil.test/", false, {"https://app.velmo.example"}, Kind::Remote},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_of(classify_caller(c.address, c.opaque_origin, c.ancestors)), c.expected)
            << c.address << " opaque=" << c.opaque_origin << " ancestors=" << c.ancestors.size();
    }
    EXPECT_EQ(kind_of(classify_caller(nullptr, false)), Kind::Opaque);
}

TEST(ClassifyCaller, ADocumentThatRelaxedItsDomainIsJudgedAsThatDomain)
{
    const auto embedded_context = config::build_embedded_context(commands::program_commands());
    auto allowed = [&](const char* address, const char* domain) {
        const auto caller = classify_caller(address, false, {}, domain);
        return embedded_context.access.decide({"velmo_update_begin", "main", "main", caller});
    };
    struct Case {
        const char* address;
        const char* domain; // document.domain
        bool allowed;
    };
    const Case cases[] = {
        {"https://x.velmo.example/p", "x.velmo.example", true}, // its own host: nothing changes
        {"https://app.velmo.example/app", "app.velmo.example", true},
        {"https://velmo.example/p", "velmo.example", false},
        // Relaxed to the bare domain, whose pages may then use its API.
        {"https://x.velmo.example/p", "velmo.example", false},
        {"https://app.velmo.example/app", "velmo.example", false},
        {"https://x.velmo.example/p", "example", false},
        // Relaxed to a domain that may call anyway.
        {"https://a.b.velmo.example/p", "b.velmo.example", true},
        {"https://foo.app.velmo.example/p", "app.velmo.example", true},
        // Relaxing never gains: the scheme and the port stay the document's.
        {"http://foo.app.velmo.example/p", "app.velmo.example", false},
        {"https://a.b.velmo.example:8443/p", "b.velmo.example", false},
        // No host of its own: judged by its address, as before.
        {"about:blank", "app.velmo.example", false},
        {"blob:https://app.velmo.example/0d1c", "app.velmo.example", false},
        // A domain that is no host at all is nobody's.
        {"https://x.velmo.example/p", "", false},
        {"https://x.velmo.example/p", "a b", false},
        {"velmo-app://localhost/index.html", "localhost", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allowed(c.address, c.domain), c.allowed) << c.address << " relaxed to \"" << c.domain << '"';

    const auto relaxed = classify_caller("https://x.velmo.example/p?q=1", false, {}, "velmo.example");
    ASSERT_TRUE(std::holds_alternative<config::RemoteCaller>(relaxed));
    EXPECT_EQ(std::get<config::RemoteCaller>(relaxed).address.href(), "https://velmo.example/p?q=1");
}

TEST(CallerClasses, AClassIsWhatClassingTheCallerAnewGives)
{
    struct Said {
        std::uint64_t document_id;
        const char* address;
        const char* domain;
    };
    auto href = [](const config::Caller& caller) {
        const auto* remote = std::get_if<config::RemoteCaller>(&caller);
        return remote ? remote->address.href() : std::string("(not remote)");
    };
    // One document that relaxes its domain and sets it back, many others
    // in between, more than are kept, and the first one again.
    std::vector<Said> calls = {
        {1, "https://x.velmo.example/p", "x.velmo.example"},
        {1, "https://x.velmo.example/p", "x.velmo.example"},
        {1, "https://x.velmo.example/p", "velmo.example"},
        {1, "https://x.velmo.example/p", "x.velmo.example"},
    };
    for (std::uint64_t id = 2; id < 2 + 2 * CallerClasses::kKept; ++id)
        calls.push_back({id, id % 2 ? "https://evil.test/" : "velmo-app://localhost/index.html", ""});
    calls.push_back(calls[2]);
    calls.push_back(calls[0]);

    CallerClasses classes;
    for (const auto& said : calls) {
        g_autoptr(GVariant) caller = g_variant_ref_sink(caller_variant(said.document_id, said.address, said.domain));
        const auto& classed = classes.of(caller);
        const auto expected = classify_caller(said.address, false, {}, said.domain);
        EXPECT_EQ(classed.document_id, said.document_id);
        EXPECT_EQ(kind_of(classed.caller), kind_of(expected)) << said.address << " at " << said.domain;
        EXPECT_EQ(href(classed.caller), href(expected)) << said.address << " at " << said.domain;
    }
}

// Keeps the refusal a call was answered with, if any.
class Answer final : public api::ReplySink {
public:
    explicit Answer(std::optional<std::string>& refusal) : m_refusal(refusal) {}
    void send(bool ok, std::string json) override
    {
        if (!ok)
            m_refusal = std::move(json);
    }

private:
    std::optional<std::string>& m_refusal;
};

// The question whether `command` may be made by `caller`, as it arrives.
GObjectRef<WebKitUserMessage> may_invoke(const char* command, GVariant* caller)
{
    GVariant* fields[] = {g_variant_new_string(command), caller};
    return GObjectRef<WebKitUserMessage>::adopt(WEBKIT_USER_MESSAGE(
        g_object_ref_sink(webkit_user_message_new(protocol::kMayInvoke, g_variant_new_tuple(fields, 2)))));
}

TEST(CallGate, ACallIsMadeOnlyIfEveryoneWhoCanScriptTheCallerMayMakeIt)
{
    const auto context = config::build_embedded_context(commands::program_commands());
    struct Case {
        const char* address;
        const char* domain;
        std::initializer_list<const char*> sharers;
        bool admitted;
    };
    const Case cases[] = {
        {"https://app.velmo.example/app", "app.velmo.example", {}, true},
        // It set its domain to its own host, as did a page of its host on
        // another port, which may not call.
        {"https://app.velmo.example/app", "app.velmo.example", {"https://app.velmo.example:8443"}, false},
        {"https://app.velmo.example/app", "app.velmo.example", {"https://app.velmo.example:443"}, true},
        {"https://a.b.velmo.example/p",
         "b.velmo.example",
         {"https://b.velmo.example", "https://c.b.velmo.example"},
         true},
        {"https://a.b.velmo.example/p", "b.velmo.example", {"https://b.velmo.example", "https://evil.test"}, false},
        // A sharer that is no origin at all is nobody, and nobody may call.
        {"https://app.velmo.example/app", "app.velmo.example", {"null"}, false},
        {"https://app.velmo.example/app", "app.velmo.example", {""}, false},
        // A stranger is refused whoever shares its access.
        {"https://evil.test/", "evil.test", {"https://app.velmo.example"}, false},
    };
    CallGate gate(context.access);
    std::uint64_t document_id = 0;
    for (const auto& c : cases) {
        // The window shows the caller's own page.
        const auto shown = document_origin(c.address);
        for (const char* command : {"velmo_update_begin", "shell.app.name"}) {
            auto message = may_invoke(command, caller_variant(++document_id, c.address, c.domain, c.sharers));
            std::optional<std::string> refusal;
            auto admitted = gate.admit({"main", shown}, message.get(), std::make_unique<Answer>(refusal));
            EXPECT_EQ(admitted.has_value(), c.admitted)
                << command << " from " << c.address << ", " << c.sharers.size() << " sharers";
            if (admitted)
                continue;
            EXPECT_EQ(refusal, '"' + config::refusal_text(command) + '"') << command << " from " << c.address;
        }
    }
}

// However deep a key nobody reads nests, the payload is JSON and the call
// goes on; only what is not JSON is malformed.
TEST(CallGate, APayloadIsMalformedOnlyWhenItIsNotJson)
{
    auto payload_of = [](const std::string& text) {
        GVariant* fields[] = {g_variant_new_string("tts_speak"),
                              caller_variant(1, "https://app.velmo.example/", "app.velmo.example"),
                              g_variant_new_variant(g_variant_new_string(text.c_str()))};
        auto message = GObjectRef<WebKitUserMessage>::adopt(WEBKIT_USER_MESSAGE(
            g_object_ref_sink(webkit_user_message_new(protocol::kInvoke, g_variant_new_tuple(fields, 3)))));
        return CallGate::payload_of(message.get());
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto payload = payload_of(R"({"voice":)" + deep + R"(,"text":"hi"})");
    ASSERT_TRUE(payload) << payload.error();
    auto speak = commands::decode_speak_arguments(commands::ArgumentDecoder("tts_speak", *payload));
    ASSERT_TRUE(speak) << speak.error();
    EXPECT_EQ(speak->text, "hi");

    for (const std::string& text : {std::string(R"({"text":"hi")"), deep + "]", std::string("")}) {
        auto broken = payload_of(text);
        ASSERT_FALSE(broken) << text.substr(0, 40);
        EXPECT_EQ(broken.error(), "malformed invoke payload");
    }
}

// The reply is laid out by hand; the web process reads it as GLib's own.
TEST(ReplyMessage, IsWhatGLibMakesOfTheSameAnswer)
{
    struct Case {
        bool ok;
        std::string json;
    };
    const Case cases[] = {
        {true, "null"},
        {false, "\"Command tts_speak not allowed by ACL\""},
        {true, "\"\\u0000\""}, // the text of a NUL, never the byte
        {true, "\"آب و فاضلاب\""},
        // Longer than a byte can count, where offsets would need two.
        {true, '"' + std::string(70000, 'x') + '"'},
        {false, ""},
    };
    for (const auto& c : cases) {
        auto message = GObjectRef<WebKitUserMessage>::adopt(
            WEBKIT_USER_MESSAGE(g_object_ref_sink(reply_message(c.ok, c.json))));
        GVariant* parameters = webkit_user_message_get_parameters(message.get());
        ASSERT_TRUE(protocol::has_shape(parameters, protocol::kReplySignature));
        EXPECT_TRUE(g_variant_is_normal_form(parameters)) << c.json.substr(0, 40);
        g_autoptr(GVariant) expected = g_variant_ref_sink(
            g_variant_new(protocol::kReplySignature, c.ok, c.json.c_str()));
        EXPECT_TRUE(g_variant_equal(parameters, expected)) << c.json.substr(0, 40);
        gboolean ok = !c.ok;
        const char* json = nullptr;
        g_variant_get(parameters, "(b&s)", &ok, &json);
        EXPECT_EQ(ok != FALSE, c.ok);
        EXPECT_EQ(json, c.json);
    }
}

// Two script worlds of one engine, as the page's and the shell's own are:
// values of the one are handed to functions of the other.
class Worlds : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        // The engine is not built for the sanitizers: by their count it
        // leaks what its own collector holds, and its teardown runs its
        // shared pointers through this program's copy of the template,
        // which their type check takes for a fault.
        GTEST_SKIP() << "the script engine cannot run under the sanitizers";
#endif
        machine = GObjectRef<JSCVirtualMachine>::adopt(jsc_virtual_machine_new());
        page = GObjectRef<JSCContext>::adopt(jsc_context_new_with_virtual_machine(machine.get()));
        shell = GObjectRef<JSCContext>::adopt(jsc_context_new_with_virtual_machine(machine.get()));
    }

    // Contexts first, then their engine.
    void TearDown() override
    {
        shell.reset();
        page.reset();
        machine.reset();
    }

    // A value the page world makes, after its script has run.
    GObjectRef<JSCValue> page_value(const char* script)
    {
        auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(page.get(), script, -1));
        EXPECT_FALSE(jsc_context_get_exception(page.get())) << script;
        return value;
    }

    // The bytes that cross for `value`, or nothing when it is no DataView.
    std::optional<std::string> data_view_crossing(JSCValue* value)
    {
        auto bytes = GObjectRef<JSCValue>::adopt(web_process::data_view_bytes(shell.get(), value));
        if (!bytes)
            return std::nullopt;
        EXPECT_TRUE(web_process::is_bytes(bytes.get()));
        g_autoptr(GVariant) variant = g_variant_ref_sink(web_process::bytes_variant(bytes.get()));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_variant_get_fixed_array(variant, &size, 1));
        EXPECT_EQ(web_process::bytes_size(bytes.get()), size);
        return std::string(data, size);
    }

    GObjectRef<JSCVirtualMachine> machine;
    GObjectRef<JSCContext> page;
    GObjectRef<JSCContext> shell;
};

// A DataView crosses as the bytes it views, told and measured by the
// engine's own getters whatever the page world has done to its own; nothing
// else passes for one.
TEST_F(Worlds, ADataViewCrossesAsTheBytesItViews)
{
    page_value(R"(
        var buffer = new Uint8Array([..."abcdefghijklmnop"].map(c => c.charCodeAt(0))).buffer;
        var view = new DataView(buffer, 3, 5);
        var lying = new DataView(buffer, 3, 5);
        Object.defineProperty(lying, "byteLength", {value: 16});
        class Sub extends DataView { get byteOffset() { return 0; } }
        var sub = new Sub(buffer, 10, 2);
        var emptied = new DataView(buffer.slice(0), 1, 2);
    )");
    struct Case {
        const char* script;
        std::optional<std::string> crossing;
    };
    const Case cases[] = {
        {"view", "defgh"},
        {"lying", "defgh"},
        {"sub", "kl"},
        {"new DataView(new ArrayBuffer(0))", ""},
        // A buffer detached under its view leaves it no bytes.
        {"(() => { const b = new ArrayBuffer(8); const v = new DataView(b, 2); b.transfer(); return v; })()", ""},
        // The page world's getters, replaced, answer for nobody.
        {"for (const k of ['buffer', 'byteOffset', 'byteLength']) Object.defineProperty(DataView.prototype, k,"
         " {get() { return k === 'buffer' ? new ArrayBuffer(64) : 0; }}); view",
         "defgh"},
        {"({buffer, byteOffset: 0, byteLength: 16})", std::nullopt},
        {"new Proxy(view, {})", std::nullopt},
        {"Object.create(view)", std::nullopt},
        {"new Uint8Array(4)", std::nullopt}, // bytes already, by the engine's own API
        {"buffer", std::nullopt},
        {"({})", std::nullopt},
        {"'text'", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = page_value(c.script);
        EXPECT_EQ(data_view_crossing(value.get()), c.crossing) << c.script;
    }
    EXPECT_FALSE(jsc_context_get_exception(shell.get()));
}

// A web process taken over may say anything of its callers; what it says of
// the top-level document must agree with what the window shows, as origins.
TEST(CallGate, ACallerWhoseTopDocumentIsNotWhatTheWindowShowsIsRefused)
{
    const auto context = config::build_embedded_context(commands::program_commands());
    constexpr const char* kPanel = "https://app.velmo.example/app/raviv-utilities?standalone=1";
    constexpr const char* kLocal = "velmo-app://localhost/index.html";
    struct Case {
        const char* address;
        std::initializer_list<const char*> ancestors; // parent first
        const char* shown;                            // the view's address; null: none yet
        bool admitted;
    };
    const Case cases[] = {
        {kPanel, {}, kPanel, true},
        // pushState, a fragment, a reload: the same origin.
        {kPanel, {}, "https://app.velmo.example/app/raviv-utilities/moved?x=1", true},
        {kPanel, {}, "https://app.velmo.example/app/raviv-utilities?standalone=1#/reports", true},
        {kPanel, {}, "https://APP.velmo.example:443/", true},
        // The view shows, or has begun to load, another origin.
        {kPanel, {}, "https://evil.test/", false},
        {kPanel, {}, "https://app.velmo.example:8443/", false},
        {kPanel, {}, "http://app.velmo.example/", false},
        {kPanel, {}, "https://x.velmo.example/", false},
        {kPanel, {}, "about:blank", false},
        {kPanel, {}, nullptr, false},
        // A frame is judged by its own address, inside the page the window shows.
        {"https://app.velmo.example/frame", {"https://evil.test"}, "https://evil.test/p", true},
        {"https://app.velmo.example/frame", {"https://evil.test", "https://app.velmo.example"}, kPanel, true},
        {"https://app.velmo.example/frame", {"https://app.velmo.example"}, "https://evil.test/p", false},
        {"https://app.velmo.example/frame", {"https://app.velmo.example", "https://evil.test"}, kPanel, false},
        {"https://app.velmo.example/frame", {"null"}, kPanel, false},
        {"https://app.velmo.example/frame", {""}, kPanel, false},
        // The shell's own pages are one origin.
        {kLocal, {}, kLocal, true},
        {kLocal, {}, "velmo-app://localhost/other.html", true},
        {"velmo-app://localhost/inner.html", {"velmo-app://localhost"}, kLocal, true},
        {kLocal, {}, kPanel, false},
        {kPanel, {}, kLocal, false},
    };
    CallGate gate(context.access);
    std::uint64_t document_id = 0;
    for (const auto& c : cases) {
        const auto shown = c.shown ? document_origin(c.shown) : std::nullopt;
        // document.domain is the caller's own host, as it is unless the page sets it.
        const auto domain = url::parse(c.address)->hostname();
        auto message = may_invoke("tts_stop",
                                  caller_variant(++document_id, c.address, domain.c_str(), {}, c.ancestors));
        std::optional<std::string> refusal;
        auto admitted = gate.admit({"main", shown}, message.get(), std::make_unique<Answer>(refusal));
        const char* top = c.ancestors.size() ? *(c.ancestors.end() - 1) : c.address;
        EXPECT_EQ(admitted.has_value(), c.admitted)
            << c.address << " in a top document of " << top << ", the window showing "
            << (c.shown ? c.shown : "nothing");
        if (!admitted) {
            EXPECT_EQ(refusal, '"' + config::refusal_text("tts_stop") + '"');
        }
    }
}

TEST(CommandName, OnlyNamesThatCrossIntactAreSent)
{
    // The JSON text the engine writes for the page's string: what needs an
    // escape never goes, everything that UTF-8 carries arrives as itself.
    struct Case {
        const char* json;
        std::optional<std::string_view> sent;
    };
    const Case cases[] = {
        {R"("tts_stop")", "tts_stop"},
        {R"("")", ""},
        {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "caf\xc3\xa9 \xf0\x9f\x98\x80"}, // a pair arrives as UTF-8
        {R"("tts_stop\udfff")", std::nullopt},                                // lone surrogates would be cut
        {R"("tts_s\ud800top")", std::nullopt},
        {R"("\udc00tts_stop")", std::nullopt},
        {R"("tts_stop\u0000x")", std::nullopt},
        {R"("tts_stop\\udfff")", std::nullopt}, // a backslash
        {R"("say \"hi\"")", std::nullopt},
        {R"("line\n")", std::nullopt},
        {R"("\u001f")", std::nullopt},
        {R"(")", std::nullopt}, // no such text comes from the engine; still refused
    };
    for (const auto& c : cases)
        EXPECT_EQ(web_process::sendable_name(c.json), c.sent) << c.json;
}

TEST(CommandName, NamesLongerThanAnyGrantedOneStayInTheWebProcess)
{
    auto quoted = [](std::size_t length, char fill = 'a') { return '"' + std::string(length, fill) + '"'; };
    EXPECT_TRUE(web_process::sendable_name(quoted(web_process::kLongestCommandName)));
    EXPECT_FALSE(web_process::sendable_name(quoted(web_process::kLongestCommandName + 1)));
    EXPECT_FALSE(web_process::sendable_name(quoted(1 << 20)));

    // Every name the shell could grant or deny still goes through, as itself.
    const auto embedded_context = config::build_embedded_context(commands::program_commands());
    for (const auto* map : {&embedded_context.access.allowed(), &embedded_context.access.denied()}) {
        for (const auto& [name, entries] : *map)
            EXPECT_EQ(web_process::sendable_name('"' + name + '"'), name) << name;
    }
    EXPECT_FALSE(embedded_context.access.allowed().empty());
}

TEST(ClassifyCaller, KeepsTheParsedAddressOfARemoteCaller)
{
    auto caller = classify_caller("https://APP.velmo.example:443/a/../b", false);
    ASSERT_TRUE(std::holds_alternative<config::RemoteCaller>(caller));
    EXPECT_EQ(std::get<config::RemoteCaller>(caller).address.href(), "https://app.velmo.example/b");
}

TEST(EventListeners, OnlyRecordedDocumentsHearAnEvent)
{
    EventListeners listeners;
    int window_a = 0, window_b = 0;
    auto first = listeners.add("velmo://update-progress", &window_a, 7);
    listeners.add("velmo://update-progress", &window_a, 7); // same document twice: told once
    listeners.add("velmo://update-progress", &window_a, 9);
    listeners.add("other", &window_a, 11);
    listeners.add("velmo://update-progress", &window_b, 7);

    EXPECT_EQ(listeners.documents("velmo://update-progress", &window_a), (std::vector<std::uint64_t> {7, 9}));
    EXPECT_EQ(listeners.documents("velmo://update-progress", &window_b), (std::vector<std::uint64_t> {7}));
    EXPECT_TRUE(listeners.documents("unknown", &window_a).empty());

    // Another document cannot remove a listener it did not add.
    EXPECT_FALSE(listeners.remove(first, &window_a, 9));
    EXPECT_FALSE(listeners.remove(first, &window_b, 7));
    EXPECT_TRUE(listeners.remove(first, &window_a, 7));

    // A document replaced in its frame takes its listeners with it.
    listeners.forget_document(&window_a, 9);
    EXPECT_EQ(listeners.documents("velmo://update-progress", &window_a), (std::vector<std::uint64_t> {7}));

    listeners.forget_window(&window_a);
    EXPECT_TRUE(listeners.documents("velmo://update-progress", &window_a).empty());
    EXPECT_EQ(listeners.documents("velmo://update-progress", &window_b), (std::vector<std::uint64_t> {7}));
}

TEST(EventListeners, EventNames)
{
    for (const char* good : {"velmo://update-progress", "a", "app:ready", "x_y.z-1"})
        EXPECT_TRUE(EventListeners::is_valid_name(good)) << good;
    for (const char* bad : {"", "has space", "quote\"", "new\nline", "<script>"})
        EXPECT_FALSE(EventListeners::is_valid_name(bad)) << bad;
}

TEST(BoundOrigins, TheOriginsThatCouldJoinADocumentAtItsDomain)
{
    struct Case {
        const char* origin;
        const char* scheme; // of the document that set its domain
        const char* domain; // what it set
        bool within;
    };
    const Case cases[] = {
        {"https://app.velmo.example:8443", "https", "app.velmo.example", true}, // any port
        {"https://app.velmo.example", "https", "app.velmo.example", true},
        {"https://x.app.velmo.example", "https", "app.velmo.example", true},
        {"https://a.b.app.velmo.example:1", "https", "app.velmo.example", true},
        {"https://x.velmo.example", "https", "velmo.example", true},
        // Only whole labels, only the document's scheme.
        {"https://evilapp.velmo.example", "https", "app.velmo.example", false},
        {"https://velmo.example", "https", "app.velmo.example", false},
        {"http://app.velmo.example", "https", "app.velmo.example", false},
        {"https://app.velmo.example.evil.test", "https", "app.velmo.example", false},
        {"https://[::1]:8443", "https", "[::1]", true},
        {"https://[::1]", "https", "::1", false},
        {"velmo-app://localhost", "velmo-app", "localhost", true},
        // Nobody's: an opaque origin, an origin without a host, no domain.
        {"null", "", "", false},
        {"https://app.velmo.example", "https", "", false},
        {"file://", "file", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web_process::BoundOrigins::is_within(c.origin, c.scheme, c.domain), c.within)
            << c.origin << " at " << c.scheme << "://" << c.domain;
    }

    web_process::BoundOrigins origins;
    EXPECT_TRUE(origins.add("https://app.velmo.example:8443"));
    EXPECT_FALSE(origins.add("https://app.velmo.example:8443"));
    EXPECT_FALSE(origins.add("null"));
    EXPECT_FALSE(origins.add("file://"));
    EXPECT_TRUE(origins.add("https://app.velmo.example"));
    EXPECT_TRUE(origins.add("https://x.velmo.example"));
    EXPECT_TRUE(origins.add("http://app.velmo.example"));
    EXPECT_EQ(origins.within("https", "app.velmo.example"),
              (std::vector<std::string> {"https://app.velmo.example", "https://app.velmo.example:8443"}));
}

} // namespace
} // namespace velmo::shell
