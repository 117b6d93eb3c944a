/*
 * Starts the client against the demo server instead of handlers written for one test. SetUp()
 * starts that server and copies its configuration into AppConfig, which sends the client's
 * requests there. The tests then check that the init reply, the pictures, the report log and the
 * certificate bundle it serves fit what the client expects.
 */
#include "NetFixture.h"

#include "app/SettingsKeys.h"
#include "demo-server/DemoServer.h"

#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

using namespace nettest;

namespace {

class DemoServerTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        std::string error;
        // A fatal failure in SetUp() makes googletest skip the test body, so no test runs without
        // its server.
        ASSERT_TRUE(demo.start(0, &error)) << error;
        for (const auto& [key, value] : demo.configuration()) {
            AppConfig::getInstance()->set(key, value);
        }
    }
    void TearDown() override
    {
        // The base is torn down first, while the demo server still answers; the server stops last.
        NetTest::TearDown();
        demo.stop();
    }

    demo::DemoServer demo;
};

} // namespace

TEST_F(DemoServerTest, TheGameStartsAgainstItWithEveryBlockAndPicture)
{
    EXPECT_EQ(startAndWait(), std::vector<bool>{true});
    const Util* util = Util::getInstance();
    EXPECT_EQ(util->activeStatus, 1);
    EXPECT_EQ(util->latestVersionCode, 1);
    EXPECT_EQ(util->eventInfos.size(), 2u);
    EXPECT_EQ(util->popupInfos.size(), 3u);
    EXPECT_NE(util->fixDate, 0.0f);
    EXPECT_GT(util->serverTime, 0.0f);
    EXPECT_EQ(host.banners, std::vector<int>{1});
    // Every picture is cached, and each is a PNG the engine can show at its size.
    for (const std::string& name : demo::DemoServer::imageNames()) {
        // Asserted, so the loop ends at the first missing picture and names it.
        ASSERT_TRUE(fileExists(writable() + name)) << name;
    }
    // moreIcon holds a whole address, so getImageName() is needed to get the local file name; a
    // promotion's `img` is that name already.
    engine::Sprite* icon = engine::Sprite::create(writable() + Util::getImageName(util->moreIcon));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getContentSize().width, 96.0f);
    engine::Sprite* promotion = engine::Sprite::create(writable() + util->popupInfos[0].img);
    ASSERT_NE(promotion, nullptr);
    EXPECT_EQ(promotion->getContentSize().height, 360.0f);
}

TEST_F(DemoServerTest, ItRecordsReportsAndPrintsThemPairByPair)
{
    rpc()->setUserAction("show", "test.story", "android", "korean", 1, 0, 0, 0, "org.storygame.demo.more");
    // The report has no callback here, so the test waits until the server has recorded it.
    ASSERT_TRUE(pumpUntil([&] { return demo.reports().size() == 1; }));
    const demo::DemoServer::Report report = demo.reports()[0];
    EXPECT_EQ(report.path, "/rpc/mobile/advertise/show");
    EXPECT_EQ(report.body, "banner=0&country=korean&home=1&list=0&os=android&package=test.story&popup=0&"
                           "popup_package=org.storygame.demo.more&language=english");
    EXPECT_EQ(demo::DemoServer::printable({"/p", "a=1&b=2"}), "POST /p\n    a=1\n    b=2\n");
}

TEST_F(DemoServerTest, ItsCertificateBundleIsInstalledByTheRefresh)
{
    auto results = std::make_shared<std::vector<bool>>();
    rpc()->setCallback([results](bool ok) { results->push_back(ok); });
    rpc()->checkSSLFile();
    ASSERT_TRUE(pumpUntil([&] { return !results->empty(); }));
    EXPECT_EQ(*results, std::vector<bool>{true});
    EXPECT_TRUE(readFile(writable() + "ssl/cacert.pem").find("BEGIN CERTIFICATE") != std::string::npos);
    // The refresh stores the version text the server announced, so both sides must agree exactly.
    EXPECT_EQ(driver.settings()->getStringForKey(SettingsKeys::kCurrentSslVersion, "0"), demo.sslVersion());
}
