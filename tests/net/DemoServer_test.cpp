/*
 * Runs the demo server inside the test process and checks it from both sides: what the game makes
 * of its answers, and what the server records or sends. The DemoServerTest cases start it, copy
 * its configuration into AppConfig and then use the game's own rpc() for the start, a report and
 * the certificate refresh. The web page cases leave the game out and ask with a plain HTTP client.
 * There the page folder is handed over before the start, and the port and base address are read
 * after it.
 */
#include "NetFixture.h"

#include "app/SettingsKeys.h"
#include "demo-server/DemoServer.h"

#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>

using namespace nettest;

namespace {

// Points the game at a server of its own for each test, by way of AppConfig.
class DemoServerTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        std::string error;
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The configuration is read only after the start, once that port is known.
        ASSERT_TRUE(demo.start(0, &error)) << error;
        for (const auto& [key, value] : demo.configuration()) {
            AppConfig::getInstance()->set(key, value);
        }
    }
    void TearDown() override
    {
        // The game's side is taken down first, while the server is still there to answer it.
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
        ASSERT_TRUE(fileExists(writable() + name)) << name;
    }
    // moreIcon has to be cut down to its file name first, while a promotion's img is already the
    // name it is cached under.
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
    // The report travels while frames are pumped, so it has to be waited for before it is read.
    ASSERT_TRUE(pumpUntil([&] { return demo.reports().size() == 1; }));
    const demo::DemoServer::Report report = demo.reports()[0];
    EXPECT_EQ(report.path, "/rpc/mobile/advertise/show");
    // The text is compared whole, which fixes the order of the fields too. Of the four numbers
    // passed, 1, 0, 0, 0, the 1 arrives as home.
    EXPECT_EQ(report.body, "banner=0&country=korean&home=1&list=0&os=android&package=test.story&popup=0&"
                           "popup_package=org.storygame.demo.more&language=english");
    EXPECT_EQ(demo::DemoServer::printable({"/p", "a=1&b=2"}), "POST /p\n    a=1\n    b=2\n");
}

TEST_F(DemoServerTest, ItsCertificateBundleIsInstalledByTheRefresh)
{
    // The callback holds its own share of the list, so the list stays alive for as long as the
    // callback is kept.
    auto results = std::make_shared<std::vector<bool>>();
    rpc()->setCallback([results](bool ok) { results->push_back(ok); });
    rpc()->checkSSLFile();
    ASSERT_TRUE(pumpUntil([&] { return !results->empty(); }));
    EXPECT_EQ(*results, std::vector<bool>{true});
    EXPECT_TRUE(readFile(writable() + "ssl/cacert.pem").find("BEGIN CERTIFICATE") != std::string::npos);
    // "0" is what is read when no version was stored, so this also shows that the refresh saved
    // one.
    EXPECT_EQ(driver.settings()->getStringForKey(SettingsKeys::kCurrentSslVersion, "0"), demo.sslVersion());
}

// The web build's page, served cross-origin isolated, and the configuration it asks for.
TEST(DemoServerWebPageTest, ServesThePageIsolatedAndReadableOnlyFromItsOwnOrigin)
{
    const std::string folder = ::testing::TempDir() + "demo-web-page/";
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the page is complete on disk
    // before it is served.
    std::ofstream(folder + "index.html") << "<!doctype html>page";
    demo::DemoServer server;
    // A missing folder is refused, and the refusal does not stop a good folder from being accepted
    // next.
    ASSERT_FALSE(server.serveWebPage(folder + "missing"));
    ASSERT_TRUE(server.serveWebPage(folder));
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    httplib::Client client("127.0.0.1", server.port());

    const auto own = client.Get("/", {{"Origin", server.baseUrl()}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    EXPECT_EQ(own->body, "<!doctype html>page");
    // A browser isolates a page only when it gets both this header and the next; shared memory
    // between threads depends on that.
    EXPECT_EQ(own->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(own->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp");
    EXPECT_EQ(own->get_header_value("Access-Control-Allow-Origin"), server.baseUrl());
    // An origin includes its port, so the same host on port 1 is foreign too, and "null" is what a
    // browser sends for an opaque origin. The request is still answered; only the header that lets
    // a foreign page read the answer is absent.
    for (const char* origin : {"http://127.0.0.1:1", "http://example.com", "null"}) {
        const auto other = client.Get("/index.html", {{"Origin", origin}});
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin")) << origin;
    }
    server.stop();
}

TEST(DemoServerWebPageTest, TellsThePageTheAddressesOfItselfOrOfTheServerItNames)
{
    demo::DemoServer server;
    ASSERT_TRUE(server.serveWebPage(::testing::TempDir()));
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    httplib::Client client("127.0.0.1", server.port());

    const auto itself = client.Get("/web/config.json");
    ASSERT_TRUE(itself);
    EXPECT_NE(itself->body.find("\"initServer\":\"" + server.baseUrl() + "\""), std::string::npos)
        << itself->body;
    const auto named = client.Get("/web/config.json?server=http%3A%2F%2F127.0.0.1%3A9");
    ASSERT_TRUE(named);
    EXPECT_NE(named->body.find("\"cdnBase\":\"http://127.0.0.1:9/cdn\""), std::string::npos) << named->body;
    const auto refused = client.Get("/web/config.json?server=file%3A%2F%2F%2Fetc");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    server.stop();
}
