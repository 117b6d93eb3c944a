/*
 * Checks how configuration values are looked up, overridden and reset. Values start from built-in
 * defaults, a JSON text replaces them key by key, and a later set wins over both. The tests
 * compare whole value tables with a fresh AppConfig, and read the log through a TestDriver, which
 * therefore has to exist before the loading starts. The shared instance outlives a single test, so
 * it is destroyed around each use.
 */
#include "app/AppConfig.h"

#include "support/TestDriver.h"

#include "engine/base/FileUtils.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>

using testing_support::TestDriver;

TEST(AppConfigTest, EveryDefaultIsOnLoopback)
{
    const AppConfig defaults;
    for (const char* key :
         {AppConfig::kInitServer, AppConfig::kReportServer, AppConfig::kCdnBase, AppConfig::kSslVersionPage,
          AppConfig::kSslBundle, AppConfig::kPrivacyPageKorean, AppConfig::kPrivacyPageEnglish,
          AppConfig::kTermsPageKorean, AppConfig::kTermsPageEnglish}) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(defaults.get(key).rfind("http://127.0.0.1:", 0), 0u) << key;
    }
    EXPECT_EQ(defaults.get("absent"), "");
}

TEST(AppConfigTest, TheFileOverridesKeyByKeyAndSkipsWhatIsNotAString)
{
    TestDriver driver;
    AppConfig config;
    // One known key with a string, one with a number, and one unknown key: the number leaves the
    // default in place, while the unknown key is kept.
    config.loadFromText(R"({"initServer": "http://10.0.0.2:2021", "reportServer": 2021, "extra": "x"})",
                        "pack/config.json");
    EXPECT_EQ(config.get(AppConfig::kInitServer), "http://10.0.0.2:2021");
    EXPECT_EQ(config.get(AppConfig::kReportServer), AppConfig().get(AppConfig::kReportServer));
    EXPECT_EQ(config.get("extra"), "x");
    EXPECT_TRUE(driver.logContains("AppConfig: pack/config.json: \"reportServer\" is not a string; skipped"));
    config.set(AppConfig::kInitServer, "http://override");
    EXPECT_EQ(config.get(AppConfig::kInitServer), "http://override");
}

TEST(AppConfigTest, ABadFileGivesTheDefaultsAndOneLineNamingIt)
{
    // JSON cut off half way, no text at all, and valid JSON whose root is an array.
    for (const char* text : {"{\"initServer\": ", "", "[\"http://10.0.0.2\"]"}) {
        TestDriver driver;
        AppConfig config;
        // Set beforehand to show that a failed load goes back to the defaults instead of keeping
        // earlier values.
        config.set(AppConfig::kInitServer, "http://stale");
        config.loadFromText(text, "pack/config.json");
        EXPECT_EQ(config.values(), AppConfig().values()) << text;
        ASSERT_EQ(driver.logLines().size(), 1u) << text;
        EXPECT_NE(driver.logLines()[0].find("pack/config.json"), std::string::npos);
    }
}

TEST(AppConfigTest, TheInstanceReadsThePacksFileAndFallsBackWithoutOne)
{
    {
        TestDriver driver;
        // An instance left by earlier code would answer from its own values without reading this
        // pack's file.
        AppConfig::destroyInstance();
        rapidjson::Document pack;
        const std::string text = engine::FileUtils::getInstance()->getStringFromFile("config.json");
        pack.Parse(text.c_str());
        ASSERT_TRUE(pack.IsObject());
        for (const auto& member : pack.GetObject()) {
            EXPECT_EQ(AppConfig::getInstance()->get(member.name.GetString()), member.value.GetString());
        }
        AppConfig::destroyInstance();
    }
    {
        TestDriver::Options options;
        options.assetRoot = (std::filesystem::temp_directory_path() / "no-assets-here").string() + "/";
        options.strict = false;
        TestDriver driver(options);
        EXPECT_EQ(AppConfig::getInstance()->values(), AppConfig().values());
        EXPECT_TRUE(driver.logContains("AppConfig: no config.json in the asset folder"));
        // Destroyed here so that later tests don't inherit an instance holding only defaults.
        AppConfig::destroyInstance();
    }
}
