#include "config/AccessTable.h"
#include "config/BuildSettings.h"
#include "config/BuiltinServiceGroup.h"
#include "config/Capability.h"
#include "config/EmbeddedContext.h"
#include "url/URLParser.h"

#include "ProgramCommandNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmo::config {
namespace {

const EmbeddedContext& embedded_context()
{
    static const EmbeddedContext built = build_embedded_context(kProgramCommands);
    return built;
}

std::string app_url(std::string_view rest = "/")
{
    return "https://" + std::string(kAppHost) + std::string(rest);
}
std::string domain_url(std::string_view labels, std::string_view rest = "/")
{
    return "https://" + std::string(labels) + std::string(kProductDomain) + std::string(rest);
}

// "local", "opaque", or the address of a remote page.
Caller caller_from(const std::string& text)
{
    if (text == "local")
        return LocalCaller {};
    if (text == "opaque")
        return OpaqueCaller {};
    auto address = url::parse(text);
    if (!address)
        ADD_FAILURE() << text << " does not parse";
    return RemoteCaller {address ? *address : url::URL {}};
}

bool decide(const AccessTable& table, std::string_view command, const std::string& caller_text,
            std::string_view window = "main")
{
    Caller caller = caller_from(caller_text);
    return table.decide({command, window, window, caller});
}

struct CallerCase {
    std::string caller;
    std::string window;
    bool allowed;
};

std::ostream& operator<<(std::ostream& out, const CallerCase& c)
{
    return out << c.caller << " in window \"" << c.window << "\"";
}

class DecisionByCaller : public testing::TestWithParam<CallerCase> {};

// Every granted command answers the same way for the same caller.
TEST_P(DecisionByCaller, SameForEveryGrantedCommand)
{
    const auto& c = GetParam();
    std::vector<std::string> commands(kProgramCommands.begin(), kProgramCommands.end());
    commands.insert(commands.end(), {"shell.event.listen", "shell.window.is_maximized", "shell.app.version"});
    for (const auto& command : commands)
        EXPECT_EQ(decide(embedded_context().access, command, c.caller, c.window), c.allowed) << command;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AccessTable, DecisionByCaller, testing::Values(
    CallerCase {"local", "main", true},
    CallerCase {app_url(), "main", true},
    CallerCase {app_url("/app/raviv-utilities?standalone=1"), "main", true},
    CallerCase {"https://" + std::string(kAppHost) + ":443/x?y#z", "main", true},
    CallerCase {domain_url("a.b."), "main", true},
    CallerCase {domain_url("a.b.", "/x"), "main", true},
    CallerCase {domain_url(""), "main", false},
    CallerCase {"http://" + std::string(kAppHost) + "/", "main", false},
    CallerCase {"https://" + std::string(kAppHost) + ":8443/", "main", false},
    CallerCase {"https://" + std::string(kAppHost) + ".evil.test/", "main", false},
    CallerCase {"http://127.0.0.1:8000/", "main", false},
    CallerCase {"http://localhost/", "main", false},
    CallerCase {"opaque", "main", false},
    // The window decides too, whatever the page.
    CallerCase {"local", "other", false},
    CallerCase {app_url(), "other", false},
    CallerCase {app_url(), "Main", false},
    CallerCase {app_url(), "", false}));
// clang-format on

TEST(AccessTable, CommandNamesAreLookedUpExactly)
{
    for (const char* command : {"TTS_STOP", "Tts_speak", "tts_speak ", "tts-speak", "", "shell.window.close",
                                "shell.window.set_title", "shell.window.set_size", "shell.webview.close"}) {
        EXPECT_FALSE(decide(embedded_context().access, command, "local")) << command;
        EXPECT_FALSE(decide(embedded_context().access, command, app_url())) << command;
    }
}

// The entries of a granted command that match a call: one per caller.
std::vector<const GrantEntry*> matching_entries(const AccessTable& table, std::string_view command,
                                                const std::string& caller_text)
{
    Caller caller = caller_from(caller_text);
    std::vector<const GrantEntry*> matched;
    for (const auto& entry : table.allowed().find(command)->second) {
        if (entry.matches({command, "main", "main", caller}))
            matched.push_back(&entry);
    }
    return matched;
}

TEST(AccessTable, EachCallerMatchesTheEntryOfItsOwnContext)
{
    const auto& table = embedded_context().access;
    auto local = matching_entries(table, "tts_speak", "local");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LocalContext>(local[0]->execution_context));

    auto deep = matching_entries(table, "tts_speak", domain_url("a.b."));
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(std::get<RemoteContext>(deep[0]->execution_context).pattern.text(),
              "https://*." + std::string(kProductDomain));
}

TEST(AccessTable, RefusalNamesTheCommandAsInvoked)
{
    EXPECT_EQ(refusal_text("tts_speak"), "Command tts_speak not allowed by ACL");
    EXPECT_EQ(refusal_text("Tts_speak"), "Command Tts_speak not allowed by ACL");
}

TEST(AccessTable, ShapeOfTheResolvedTable)
{
    const auto& table = embedded_context().access;
    std::set<std::string> expected(kProgramCommands.begin(), kProgramCommands.end());
    for (const auto& name : builtin_service_names())
        expected.insert(name);
    std::set<std::string> actual;
    for (const auto& [command, entries] : table.allowed())
        actual.insert(command);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 98u);
    EXPECT_TRUE(table.denied().empty());

    for (const auto& [command, entries] : table.allowed()) {
        ASSERT_EQ(entries.size(), 3u) << command;
        EXPECT_TRUE(std::holds_alternative<LocalContext>(entries[0].execution_context)) << command;
        ASSERT_TRUE(std::holds_alternative<RemoteContext>(entries[1].execution_context)) << command;
        ASSERT_TRUE(std::holds_alternative<RemoteContext>(entries[2].execution_context)) << command;
        EXPECT_EQ(std::get<RemoteContext>(entries[1].execution_context).pattern.text(),
                  "https://" + std::string(kAppHost));
        EXPECT_EQ(std::get<RemoteContext>(entries[2].execution_context).pattern.text(),
                  "https://*." + std::string(kProductDomain));
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.window_labels, std::vector<std::string> {"main"}) << command;
            EXPECT_TRUE(entry.webview_labels.empty()) << command;
        }
    }
}

// A one-command capability, for the parts of the decision that the
// program's own data never exercises.
AccessTable table_for(Capability capability)
{
    capability.local_pages = true;
    if (capability.window_labels.empty())
        capability.window_labels = {"main"};
    return resolve_access_table(capability, build_permission_manifest(kProgramCommands), builtin_service_groups());
}

TEST(AccessTable, DeniedEntriesOutweighGrants)
{
    Capability capability;
    capability.permissions = {"allow-tts-speak", "deny-tts-speak", "allow-tts-stop"};
    auto table = table_for(capability);
    EXPECT_FALSE(decide(table, "tts_speak", "local"));
    EXPECT_TRUE(decide(table, "tts_stop", "local"));
}

TEST(AccessTable, WebViewLabelOrWindowLabel)
{
    Capability capability;
    capability.permissions = {"allow-tts-speak"};
    capability.window_labels = {"main"};
    capability.webview_labels = {"panel-*"};
    auto table = table_for(capability);
    Caller local = LocalCaller {};
    EXPECT_TRUE(table.decide({"tts_speak", "other", "panel-1", local}));
    EXPECT_TRUE(table.decide({"tts_speak", "main", "other", local}));
    EXPECT_FALSE(table.decide({"tts_speak", "other", "other", local}));
}

} // namespace
} // namespace velmo::config
