#include "NetFixture.h"
#include "ZipFixture.h"

#include "net/MyDownloader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <random>

using namespace nettest;

namespace {

class MyDownloaderTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        storage = writable() + "store/";
        std::filesystem::create_directories(storage);
    }

    // Unpacks storage + "archive.zip" as the worker does.
    bool unpack()
    {
        MyDownloader downloader("http://127.0.0.1:1/archive.zip", storage);
        return downloader.uncompress("archive.zip");
    }

    std::string zipPath() const { return storage + "archive.zip"; }
    std::string stage() const { return writable() + "stage"; }

    size_t logIndex(const std::string& text) const
    {
        const auto& lines = driver.logLines();
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
        return static_cast<size_t>(found - lines.begin());
    }

    std::string storage;
    // What a slow server handler waits on; members, since the handler outlives a test body.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

} // namespace

TEST_F(MyDownloaderTest, NestedFoldersWithoutFolderEntriesAreMadeOuterFirst)
{
    makeZip(stage(), zipPath(), {{"top.txt", "top"}, {"a/b/deep.txt", "deep"}});
    EXPECT_TRUE(unpack());
    EXPECT_EQ(readFile(storage + "top.txt"), "top");
    EXPECT_EQ(readFile(storage + "a/b/deep.txt"), "deep");
    EXPECT_LT(logIndex("start uncompressing"), logIndex("create directory " + storage + "a"));
    EXPECT_LT(logIndex("create directory " + storage + "a"), logIndex("create directory " + storage + "a/b"));
    EXPECT_LT(logIndex("create directory " + storage + "a/b"), driver.logLines().size());
    EXPECT_FALSE(fileExists(zipPath())); // the archive goes once unpacked
}

TEST_F(MyDownloaderTest, EntriesThatWouldLeaveTheStorageFolderAreSkippedAndLaterOnesUnpacked)
{
    const std::string outside = "slip-" + std::to_string(::getpid()) + ".txt";
    makeZip(stage(), zipPath(),
            {{"good1.txt", "1"},
             {"QQ/evil1.txt", "x"},      // "../evil1.txt"
             {"a/QQ/QQ/evil3.txt", "x"}, // "a/../../evil3.txt"
             {"Ttmp/" + outside, "x"},   // "/tmp/slip-<pid>.txt"
             {"link/through.txt", "x"},  // "link" is a symbolic link out of the folder
             {"good2/x.txt", "2"}});
    patch(zipPath(), "QQ/", "../");
    patch(zipPath(), "Ttmp/", "/tmp/");
    std::filesystem::create_directories(writable() + "outside");
    std::filesystem::create_directory_symlink(writable() + "outside", storage + "link");

    EXPECT_TRUE(unpack());
    EXPECT_EQ(readFile(storage + "good1.txt"), "1");
    EXPECT_EQ(readFile(storage + "good2/x.txt"), "2");
    EXPECT_FALSE(fileExists(writable() + "evil1.txt"));
    EXPECT_FALSE(fileExists(writable() + "evil3.txt"));
    EXPECT_FALSE(fileExists("/tmp/" + outside));
    EXPECT_FALSE(fileExists(writable() + "outside/through.txt"));
    EXPECT_TRUE(driver.logContains("skipping entry ../evil1.txt"));
    EXPECT_TRUE(driver.logContains("skipping entry /tmp/" + outside));
}

TEST_F(MyDownloaderTest, AnEntryThatFailsItsCheckEndsTheUnpackingAsAFailureKeepingEarlierFiles)
{
    // Stored, so the damage lands in the entry's bytes and only the CRC can tell.
    makeZip(stage(), zipPath(),
            {{"first.txt", "FIRST"}, {"second.txt", "SECOND-CONTENT"}, {"third.txt", "3"}}, "-0 -D");
    patch(zipPath(), "SECOND-CONTENT", "SECOND-CONTENX");
    EXPECT_FALSE(unpack());
    EXPECT_EQ(readFile(storage + "first.txt"), "FIRST");
    EXPECT_FALSE(fileExists(storage + "third.txt"));
    EXPECT_TRUE(driver.logContains("can not read zip file second.txt, error code is -105"));
    EXPECT_FALSE(fileExists(zipPath()));
}

TEST_F(MyDownloaderTest, UnreadableArchivesAreDeletedAndReportedFalse)
{
    for (const char* content : {"not a zip at all", ""}) {
        std::ofstream(zipPath(), std::ios::binary) << content;
        EXPECT_FALSE(unpack());
        EXPECT_FALSE(fileExists(zipPath()));
        EXPECT_TRUE(driver.logContains("can not open downloaded zip file " + zipPath()));
    }
}

TEST_F(MyDownloaderTest, ALargeArchiveUnpackedOnSeveralThreadsComesOutByteForByte)
{
    std::mt19937 random(7);
    Files files;
    for (int i = 0; i < 12; ++i) {
        std::string content(1 << 20, '\0');
        for (char& c : content) {
            c = i % 2 ? static_cast<char>(random()) : static_cast<char>('a' + random() % 4);
        }
        files.emplace_back("dir" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".bin", content);
    }
    makeZip(stage(), zipPath(), files, "-1 -D");
    EXPECT_TRUE(unpack());
    for (const auto& [name, content] : files) {
        EXPECT_TRUE(readFile(storage + name) == content) << name;
    }
}

TEST_F(MyDownloaderTest, ADownloadIsUnpackedOnTheWorkerAndReportedOnTheMainThread)
{
    const std::string bytes = makeZip(stage(), writable() + "served.zip", {{"ssl/cacert.pem", "pem"}});
    server.server.Get("/ssl/ssl.zip", [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/zip");
    });
    server.server.Get("/missing.zip",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    startServer();

    RecordingDelegate delegate;
    MyDownloader downloader(server.url("/ssl/ssl.zip"), storage);
    downloader.setDelegate(&delegate);
    downloader.download();
    ASSERT_TRUE(pumpUntil([&] { return !delegate.outcomes.empty(); }));
    EXPECT_EQ(delegate.outcomes, std::vector<std::string>{"success"});
    EXPECT_EQ(readFile(storage + "ssl/cacert.pem"), "pem");
    EXPECT_FALSE(fileExists(storage + "ssl.zip"));
    ASSERT_FALSE(delegate.progress.empty());
    EXPECT_EQ(delegate.progress.back(), 100);

    RecordingDelegate failed;
    MyDownloader missing(server.url("/missing.zip"), storage);
    missing.setDelegate(&failed);
    missing.download();
    ASSERT_TRUE(pumpUntil([&] { return !failed.outcomes.empty(); }));
    EXPECT_EQ(failed.outcomes, std::vector<std::string>{"error 1"});
}

TEST_F(MyDownloaderTest, AStorageFolderThatCannotBeMadeIsReportedWithItsOwnCode)
{
    std::ofstream(writable() + "plain-file") << "x";
    RecordingDelegate delegate;
    MyDownloader downloader("http://127.0.0.1:1/ssl.zip", writable() + "plain-file/sub/");
    downloader.setDelegate(&delegate);
    downloader.download();
    EXPECT_TRUE(delegate.outcomes.empty()); // told on a later frame, never inside download()
    ASSERT_TRUE(pumpUntil([&] { return !delegate.outcomes.empty(); }));
    EXPECT_EQ(delegate.outcomes, std::vector<std::string>{"error 3"});
    EXPECT_TRUE(driver.logContains("can not create directory " + writable() + "plain-file/sub/"));
}

TEST_F(MyDownloaderTest, ProgressIsTheShareOfTheAnnouncedSize)
{
    // 200 bytes announced; 50 sent, then the rest once the test has seen the first report.
    server.server.Get("/slow.zip", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            200, "application/zip", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(std::string(50, 'x').data(), 50);
                    return true;
                }
                std::unique_lock<std::mutex> lock(mutex);
                released.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
                sink.write(std::string(150, 'y').data(), 150);
                return true;
            });
    });
    startServer();

    RecordingDelegate delegate;
    MyDownloader downloader(server.url("/slow.zip"), storage);
    downloader.setDelegate(&delegate);
    downloader.download();
    const bool sawQuarter = pumpUntil([&] { return !delegate.progress.empty(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(sawQuarter);
    EXPECT_EQ(delegate.progress.front(), 25);
    ASSERT_TRUE(pumpUntil([&] { return !delegate.outcomes.empty(); }));
    EXPECT_EQ(delegate.progress.back(), 100);
    EXPECT_EQ(delegate.outcomes, std::vector<std::string>{"error 2"}); // 200 bytes of filler are no archive
    EXPECT_EQ(MyDownloader::progressPercent(50, 200), 25);
    EXPECT_EQ(MyDownloader::progressPercent(50, -1), -1);
}
