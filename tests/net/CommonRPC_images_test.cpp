#include "NetFixture.h"

#include <sys/stat.h>

#include <atomic>

using namespace nettest;

namespace {

// Pictures under /img/ answer "png:<name>"; the name in `failing` answers 500.
class ImageCacheTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        server.server.Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1].str();
            if (name == failing) {
                res.status = 500;
                return;
            }
            res.set_content("png:" + name, "image/png");
        });
        startServer();
    }

    std::string img(const std::string& name) const { return server.url("/img/" + name); }

    // Runs the queue as a start does after the init reply; the answers are counted.
    std::vector<bool> runQueue(const std::vector<std::string>& urls)
    {
        auto results = std::make_shared<std::vector<bool>>();
        rpc()->setCallback([results](bool ok) { results->push_back(ok); });
        rpc()->imageQueue = urls;
        rpc()->requestImageDownload();
        pumpUntil([&] { return !results->empty(); });
        settle(0.05);
        return *results;
    }

    std::string failing;
};

} // namespace

TEST_F(ImageCacheTest, AnEmptyQueueReportsTrueAtOnce)
{
    bool reported = false;
    rpc()->setCallback([&reported](bool ok) { reported = ok; });
    rpc()->requestImageDownload();
    EXPECT_TRUE(reported); // within the call, no frame needed
    EXPECT_EQ(server.count(), 0u);
}

TEST_F(ImageCacheTest, PicturesAlreadyCachedAreNotFetchedAgain)
{
    for (const char* name : {"a.png", "b.png"}) {
        std::ofstream(writable() + name) << "old";
    }
    EXPECT_EQ(runQueue({img("a.png"), img("b.png")}), std::vector<bool>{true});
    EXPECT_EQ(server.count(), 0u);
    EXPECT_EQ(readFile(writable() + "a.png"), "old"); // kept forever, even if the server changed it
}

TEST_F(ImageCacheTest, TwoAddressesWithOneFileNameAreFetchedOnce)
{
    const std::string other = server.url("/img/elsewhere/same.png");
    EXPECT_EQ(runQueue({img("same.png"), other}), std::vector<bool>{true});
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/img/same.png"});
    EXPECT_EQ(readFile(writable() + "same.png"), "png:same.png");
}

TEST_F(ImageCacheTest, AFailureStopsTheQueueAndKeepsTheRestForTheNextStart)
{
    failing = "two.png";
    const std::vector<std::string> urls = {img("one.png"), img("two.png"), img("three.png")};
    EXPECT_EQ(runQueue(urls), std::vector<bool>{false});
    EXPECT_TRUE(fileExists(writable() + "one.png"));
    EXPECT_FALSE(fileExists(writable() + "two.png"));
    EXPECT_FALSE(fileExists(writable() + "two.png.part"));
    EXPECT_EQ(rpc()->imageQueue, (std::vector<std::string>{img("two.png"), img("three.png")}));
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/img/one.png", "/img/two.png"}));

    // The next start goes on where this one stopped.
    failing.clear();
    EXPECT_EQ(runQueue(rpc()->imageQueue), std::vector<bool>{true});
    EXPECT_EQ(readFile(writable() + "three.png"), "png:three.png");
}

TEST_F(ImageCacheTest, NamesThatCouldLeaveTheWritableFolderAreSkippedAndTheRestFetched)
{
    const std::vector<std::string> urls = {
        img("a.png/../../escape"), // the name runs on past ".png"
        server.url("/img/..png"),  // ".." in the name
        img("no-picture-suffix"),  // no name at all
        img("fine.png"),
    };
    EXPECT_EQ(runQueue(urls), std::vector<bool>{true});
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/img/fine.png"});
    EXPECT_TRUE(fileExists(writable() + "fine.png"));
    EXPECT_TRUE(driver.logContains("has no plain local file name; skipped"));
    EXPECT_EQ(CommonRPC::cachedImagePath("../x.png"), "");
    EXPECT_EQ(CommonRPC::cachedImagePath("x.png"), writable() + "x.png");

    // A promotion whose picture name is a path is listed, but its picture is not fetched.
    rpc()->applyInitReply(
        R"({"popup_list": [{"package": "p", "img_url": "http://h/img/", "img": "../up.png"}]})");
    EXPECT_TRUE(rpc()->imageQueue.empty());
    EXPECT_EQ(Util::getInstance()->popupInfos.size(), 1u);
}

TEST_F(ImageCacheTest, APictureThatCannotBeWrittenIsSkippedAndNeverLeftHalfWritten)
{
    // A folder where the temporary file would go makes the write fail.
    ASSERT_EQ(::mkdir((writable() + "blocked.png.part").c_str(), 0755), 0);
    EXPECT_EQ(runQueue({img("blocked.png"), img("next.png")}), std::vector<bool>{true});
    EXPECT_FALSE(fileExists(writable() + "blocked.png"));
    EXPECT_EQ(readFile(writable() + "next.png"), "png:next.png");
}
