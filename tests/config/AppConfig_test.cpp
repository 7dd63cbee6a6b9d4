#include "config/AppConfig.h"
#include "config/BuildSettings.h"

#include <gtest/gtest.h>

namespace velmo::config {
namespace {

TEST(AppConfig, IdentityAndPackage)
{
    const auto config = build_app_config();
    EXPECT_EQ(config.identity.product_name, "Velmo-water-utilities");
    // The version the build declares (project(VERSION)), held as text and
    // parsed; a release changes it there and nowhere else.
    EXPECT_EQ(config.identity.version, kVersion);
    EXPECT_EQ(config.identity.semantic_version, *SemanticVersion::parse(kVersion));
    EXPECT_EQ(config.identity.semantic_version.pre_release, "");
    EXPECT_EQ(config.identity.semantic_version.build, "");
    EXPECT_EQ(config.identity.identifier, "io.velmo.desktop.raviv-utilities");

    EXPECT_EQ(config.package.name, "Velmo-water-utilities");
    EXPECT_EQ(config.package.version, config.identity.semantic_version);
    EXPECT_EQ(config.package.authors, std::vector<std::string> {"Velmo"});
    // The em dash must survive as UTF-8, not as a look-alike or an escape.
    EXPECT_EQ(config.package.description, "Velmo desktop standalone \xE2\x80\x94 water-utilities");
    EXPECT_EQ(config.package.description.size(), 44u);
}

TEST(AppConfig, ContentPagesAndPackaging)
{
    const auto config = build_app_config();
    EXPECT_EQ(config.content.frontend_directory, "../dist-stub");
    EXPECT_FALSE(config.content.development_server);
    EXPECT_EQ(config.content.embedded_asset_keys, std::vector<std::string> {"/index.html"});
    EXPECT_TRUE(config.content.content_security_hashes.empty());
    EXPECT_TRUE(config.windows.empty());

    EXPECT_TRUE(config.page.inject_global_api);
    EXPECT_FALSE(config.page.content_security_policy);
    EXPECT_FALSE(config.page.freeze_prototype);
    EXPECT_EQ(config.page.isolation, IsolationLayer::None);
    EXPECT_TRUE(config.page.extra_headers.empty());
    EXPECT_TRUE(config.page.file_access_scope.empty());
    EXPECT_FALSE(config.identifier_as_unique_id);

    const std::vector<std::string> icons = {
        "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png", "icons/icon.ico",
    };
    EXPECT_EQ(config.packaging.icons, icons);
    EXPECT_EQ(config.packaging.default_window_icon, "icons/32x32.png");
    EXPECT_FALSE(config.tray_icon);
    EXPECT_TRUE(config.plugins.empty());
}

TEST(SemanticVersion, Parses)
{
    struct Case {
        const char* text;
        SemanticVersion expected;
    };
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.10.200", {0, 10, 200, "", ""}},
        {"1.2.3-rc.1+build.5", {1, 2, 3, "rc.1", "build.5"}},
        {"1.2.3-alpha-1", {1, 2, 3, "alpha-1", ""}},
        {"1.2.3+001", {1, 2, 3, "", "001"}}, // build identifiers may have leading zeros
    };
    for (const auto& c : cases) {
        auto parsed = SemanticVersion::parse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(SemanticVersion, Refuses)
{
    for (const char* text : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+", "1.0.0-01",
                             "1.0.0-a..b", "1.0.0-a_b", "1.-1.0", "1.0.x", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(SemanticVersion::parse(text).ok()) << text;
    }
}

} // namespace
} // namespace velmo::config
