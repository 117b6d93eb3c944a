/*
 * Runs the certificate refresh against a local HTTP server that plays the version page, the bundle
 * and the init endpoint. checkAndWait() starts a check and pumps frames until the callback
 * reports; the tests then read the request paths, the stored version and the writable folder to
 * see how far the chain got. The init request is expected only when the versions match already or
 * the new bundle has been unpacked and its version stored. A failure at an earlier step ends the
 * chain with false.
 */
#include "NetFixture.h"
#include "ZipFixture.h"

#include "app/SettingsKeys.h"

#include "engine/store/UserDefault.h"

using namespace nettest;

namespace {

// The version page answers `version`; the bundle answers `bundle`, or 404 when empty;
// the init endpoint answers a reply without pictures.
class CertificateRefreshTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // The handlers capture the fixture and read its members per request, so a test may change
        // `version` or `bundle` after the server has started.
        server.server.Get("/ssl/version.txt", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(version, "text/plain");
        });
        server.server.Get("/ssl/ssl.zip", [this](const httplib::Request&, httplib::Response& res) {
            if (bundle.empty()) {
                res.status = 404;
                return;
            }
            res.set_content(bundle, "application/zip");
        });
        server.server.Post(CommonRPC::kInitPath, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"time": 1})", "application/json");
        });
        startServer();
    }

    std::vector<bool> checkAndWait()
    {
        // Shared with the callback, which stays set on the client after this function has
        // returned.
        auto results = std::make_shared<std::vector<bool>>();
        rpc()->setCallback([results](bool ok) { results->push_back(ok); });
        rpc()->checkSSLFile();
        pumpUntil([&] { return !results->empty(); });
        // A few more frames let a second answer arrive, so comparing with a one-element vector
        // also proves that the callback ran once.
        settle(0.05);
        return *results;
    }

    std::string installed() const
    {
        return driver.settings()->getStringForKey(SettingsKeys::kCurrentSslVersion, "0");
    }

    std::string version = "1";
    std::string bundle;
};

const std::vector<std::string> kVersionThenInit = {"/ssl/version.txt", CommonRPC::kInitPath};
const std::vector<std::string> kFullRefresh = {"/ssl/version.txt", "/ssl/ssl.zip", CommonRPC::kInitPath};

} // namespace

TEST_F(CertificateRefreshTest, TheInstalledVersionGoesStraightToTheInitRequest)
{
    driver.settings()->setStringForKey(SettingsKeys::kCurrentSslVersion, "7");
    version = "7";
    EXPECT_EQ(checkAndWait(), std::vector<bool>{true});
    EXPECT_EQ(server.paths(), kVersionThenInit);
}

TEST_F(CertificateRefreshTest, ANewVersionIsDownloadedUnpackedAndStoredBeforeTheInitRequest)
{
    // The stage folder and made.zip are named apart from ssl.zip, so the check for ssl.zip below
    // speaks of the downloaded file alone.
    bundle = makeZip(writable() + "stage", writable() + "made.zip", {{"ssl/cacert.pem", "pem"}});
    version = "2024-1";
    EXPECT_EQ(checkAndWait(), std::vector<bool>{true});
    EXPECT_EQ(server.paths(), kFullRefresh);
    EXPECT_EQ(readFile(writable() + "ssl/cacert.pem"), "pem");
    EXPECT_FALSE(fileExists(writable() + "ssl.zip"));
    EXPECT_EQ(installed(), "2024-1");
}

TEST_F(CertificateRefreshTest, AFailedBundleIsReportedAndTriedAgainByTheNextCheck)
{
    // No bundle at all, then one that is no archive: neither installs the version.
    EXPECT_EQ(checkAndWait(), std::vector<bool>{false});
    EXPECT_EQ(installed(), "0");
    bundle = "not a zip";
    EXPECT_EQ(checkAndWait(), std::vector<bool>{false});
    EXPECT_EQ(installed(), "0");
    EXPECT_FALSE(fileExists(writable() + "ssl.zip"));
    EXPECT_TRUE(driver.logContains("can not open downloaded zip file " + writable() + "ssl.zip"));

    bundle = makeZip(writable() + "stage", writable() + "made.zip", {{"ssl/cacert.pem", "pem"}});
    EXPECT_EQ(checkAndWait(), std::vector<bool>{true});
    EXPECT_EQ(installed(), "1");
    const std::vector<std::string> paths = server.paths();
    // One fetch each for the 404, the text that is no archive and the good bundle; the stored "0"
    // differs from "1" at each check.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/ssl/ssl.zip"), 3);
}

TEST_F(CertificateRefreshTest, AnUnreachableVersionPageReportsFalse)
{
    AppConfig::getInstance()->set(AppConfig::kSslVersionPage, server.url("/no-such-page"));
    EXPECT_EQ(checkAndWait(), std::vector<bool>{false});
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/no-such-page"});
}

TEST_F(CertificateRefreshTest, ABundleBeyondTheSizeCapIsNotFetchedInFull)
{
    // 40 MiB, beyond the 32 MiB of MyDownloader::bundleLimits().
    bundle = std::string((40u << 20), 'z');
    EXPECT_EQ(checkAndWait(), std::vector<bool>{false});
    EXPECT_EQ(installed(), "0");
    EXPECT_FALSE(fileExists(writable() + "ssl.zip"));
    // The download failed; the unpacker never saw the file.
    EXPECT_TRUE(driver.logContains("Downloader: " + server.url("/ssl/ssl.zip")));
    EXPECT_FALSE(driver.logContains("can not open downloaded zip file"));
}
