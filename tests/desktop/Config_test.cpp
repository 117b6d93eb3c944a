/*
 * Pins down how JSON text is laid over a built-in set of defaults, and what is logged when it
 * cannot be. Most tests pass the text straight to the parser; the last one puts a real file into a
 * temporary asset folder. A TestDriver stands before each parse or load, since it gives the asset
 * root and collects the log lines that are counted here. An unreadable text leaves all defaults in
 * place, while an unusable member costs only its own key.
 */
#include "desktop/Config.h"

#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using desktop::Config;
using testing_support::TestDriver;

// Numbers and booleans come back as text, so 3 reads as "3". A key that is neither in the text nor
// among the defaults gives an empty string.
TEST(ConfigTest, TheFileOverridesTheDefaultsKeyByKeyAndKeepsUnknownKeys)
{
    TestDriver driver;
    const Config config = Config::parse(R"({"initServer": "http://10.0.0.2:9000", "newKey": "x",
        "retries": 3, "ratio": 0.5, "beta": true})",
                                        "assets/config.json");
    EXPECT_EQ(config.get(Config::kInitServer), "http://10.0.0.2:9000");
    EXPECT_EQ(config.get(Config::kReportServer), Config().get(Config::kReportServer));
    EXPECT_EQ(config.get("newKey"), "x");
    EXPECT_EQ(config.get("retries"), "3");
    EXPECT_EQ(config.get("ratio"), "0.5");
    EXPECT_EQ(config.get("beta"), "true");
    EXPECT_EQ(config.get("absent"), "");
    EXPECT_TRUE(driver.logLines().empty());
}

TEST(ConfigTest, EveryDefaultPointsAtLoopbackOrTheStore)
{
    const Config defaults;
    for (const auto& [key, value] : defaults.values()) {
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        const bool loopback = value.rfind("http://127.0.0.1:", 0) == 0;
        EXPECT_TRUE(loopback || key == Config::kStorePage) << key << " = " << value;
    }
    // The loop above would pass on an empty set of defaults; this one demands the keys themselves.
    for (const char* key :
         {Config::kInitServer, Config::kReportServer, Config::kCdnBase, Config::kSslVersionPage,
          Config::kSslBundle, Config::kPrivacyPageKorean, Config::kPrivacyPageEnglish,
          Config::kTermsPageKorean, Config::kTermsPageEnglish}) {
        EXPECT_TRUE(defaults.has(key)) << key;
    }
}

// The byte FF never occurs in UTF-8, so its case shows that the encoding is checked along with the
// syntax.
TEST(ConfigTest, BadFilesGiveTheDefaultsAndOneLineNamingTheFile)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{\"initServer\": ", "is not JSON"},
        {"", "is not JSON"},
        {"{\"initServer\": \"http://\xFF\"}", "is not JSON"},
        {"[\"http://10.0.0.2\"]", "does not hold a JSON object"},
        {"\"http://10.0.0.2\"", "does not hold a JSON object"},
    };
    for (const auto& c : cases) {
        TestDriver driver;
        const Config config = Config::parse(c.text, "pack/config.json");
        EXPECT_EQ(config.values(), Config().values()) << c.text;
        // Fatal, because the next lines index the first log line.
        ASSERT_EQ(driver.logLines().size(), 1u) << c.text;
        EXPECT_NE(driver.logLines()[0].find("pack/config.json"), std::string::npos) << driver.logLines()[0];
        EXPECT_NE(driver.logLines()[0].find(c.reason), std::string::npos) << driver.logLines()[0];
    }
}

// The array, the object and the null cost one log line each, three in all, and the good member
// beside them still counts.
TEST(ConfigTest, AMemberThatIsNoTextIsSkippedWithALineNamingIt)
{
    TestDriver driver;
    const Config config =
        Config::parse(R"({"initServer": ["a"], "cdnBase": {"x": 1}, "reportServer": null, "sslBundle": "z"})",
                      "pack/config.json");
    EXPECT_EQ(config.get(Config::kInitServer), Config().get(Config::kInitServer));
    EXPECT_EQ(config.get(Config::kCdnBase), Config().get(Config::kCdnBase));
    EXPECT_EQ(config.get(Config::kReportServer), Config().get(Config::kReportServer));
    EXPECT_EQ(config.get(Config::kSslBundle), "z");
    EXPECT_EQ(driver.logLines().size(), 3u);
    EXPECT_TRUE(driver.logContains("\"cdnBase\" is not a text"));
}

TEST(ConfigTest, TheAssetFolderIsWhereTheFileIsRead)
{
    std::string folder = (std::filesystem::temp_directory_path() / "config-assets-XXXXXX").string();
    // mkdtemp writes the real name over the X's in the string itself, so folder is right from here
    // on.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    TestDriver::Options options;
    options.assetRoot = folder + "/";
    {
        TestDriver driver(options);
        const Config config = Config::loadFromAssets();
        EXPECT_EQ(config.values(), Config().values());
        EXPECT_TRUE(driver.logContains("no config.json in the asset folder"));
    }
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next driver reads it.
    std::ofstream(folder + "/config.json") << R"({"cdnBase": "http://cdn.test"})";
    {
        TestDriver driver(options);
        EXPECT_EQ(Config::loadFromAssets().get(Config::kCdnBase), "http://cdn.test");
    }
    std::filesystem::remove_all(folder);
}
