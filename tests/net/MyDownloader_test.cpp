/*
 * Tests MyDownloader in two ways. Most tests build an archive with makeZip(), alter its bytes with
 * patch() where a hostile name or a false size is needed, and call uncompress() directly. The
 * others let download() run against a local server and pump frames until a RecordingDelegate has
 * an outcome: "success", or "error" with code 1 for the download, 2 for the unpacking and 3 for
 * the storage folder. An entry with an unacceptable name is skipped and the rest goes on, while
 * damage, a broken limit or a folder that cannot be made ends the unpacking as a failure.
 */
#include "NetFixture.h"
#include "ZipFixture.h"

#include "net/MyDownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <random>
#include <thread>

using namespace nettest;

namespace {

class MyDownloaderTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // The closing slash matters: file names are appended to this path as they are.
        storage = writable() + "store/";
        std::filesystem::create_directories(storage);
    }

    // Unpacks storage + "archive.zip" as the worker does.
    bool unpack()
    {
        // The address is never contacted; uncompress() works on the archive that already lies in
        // the storage folder.
        MyDownloader downloader("http://127.0.0.1:1/archive.zip", storage);
        return downloader.uncompress("archive.zip");
    }

    std::string zipPath() const { return storage + "archive.zip"; }
    // Lies outside the storage folder, so the files packed from here cannot be taken for unpacked
    // ones.
    std::string stage() const { return writable() + "stage"; }

    // Position of the first log line that holds the text, or the number of lines when there is
    // none, so a missing line sorts behind all others.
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
    // `release` is read and set under `mutex`; waiting with a predicate means a notification sent
    // before the wait began is not lost.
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
    // Proves that the last line exists at all, since a missing one has the index size(). The two
    // comparisons above then hold for lines that were really logged.
    EXPECT_LT(logIndex("create directory " + storage + "a/b"), driver.logLines().size());
    EXPECT_FALSE(fileExists(zipPath())); // the archive goes once unpacked
}

TEST_F(MyDownloaderTest, EntriesThatWouldLeaveTheStorageFolderAreSkippedAndLaterOnesUnpacked)
{
    // The process id keeps test runs side by side from meeting in the shared /tmp folder.
    const std::string outside = "slip-" + std::to_string(::getpid()) + ".txt";
    makeZip(stage(), zipPath(),
            {{"good1.txt", "1"},
             {"QQ/evil1.txt", "x"},      // "../evil1.txt"
             {"a/QQ/QQ/evil3.txt", "x"}, // "a/../../evil3.txt"
             {"Ttmp/" + outside, "x"},   // "/tmp/slip-<pid>.txt"
             {"link/through.txt", "x"},  // "link" is a symbolic link out of the folder
             {"good2/x.txt", "2"}});
    // Each replacement is as long as what it replaces ("QQ/" and "../", "Ttmp/" and "/tmp/"), so
    // the name lengths and offsets stored in the archive stay right.
    patch(zipPath(), "QQ/", "../");
    patch(zipPath(), "Ttmp/", "/tmp/");
    std::filesystem::create_directories(writable() + "outside");
    // As text, "link/through.txt" is a plain relative name; only a look at the file system shows
    // that it leads outside.
    std::filesystem::create_directory_symlink(writable() + "outside", storage + "link");

    // Skipped entries do not make the result false.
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
    // One letter changes and the length stays, so the entry can be read to its end and fails only
    // when compared with the stored checksum.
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
    // A fixed seed gives the same contents in each run.
    std::mt19937 random(7);
    Files files;
    for (int i = 0; i < 12; ++i) {
        std::string content(1 << 20, '\0');
        for (char& c : content) {
            // Odd files are noise that hardly compresses; even ones use only the letters a to d
            // and shrink well. The 12 files of 1 MiB stay far below the 64 MiB cap on unpacking.
            c = i % 2 ? static_cast<char>(random()) : static_cast<char>('a' + random() % 4);
        }
        files.emplace_back("dir" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".bin", content);
    }
    makeZip(stage(), zipPath(), files, "-1 -D");
    EXPECT_TRUE(unpack());
    for (const auto& [name, content] : files) {
        // Compared inside EXPECT_TRUE, as EXPECT_EQ would print megabytes of binary data on a
        // mismatch.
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

    // Declared before the downloader that is given its address, so it is destroyed after it.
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
    // A plain file in the middle of the path makes creating the folder fail for any user, root
    // included.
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
        // The provider is called again with the number of bytes sent so far: first with offset 0,
        // then with 50, where it waits for the test.
        res.set_content_provider(
            200, "application/zip", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(std::string(50, 'x').data(), 50);
                    return true;
                }
                std::unique_lock<std::mutex> lock(mutex);
                // The limit of five seconds lets the server thread go on even if the test never
                // gets to release it.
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
    // Kept instead of asserted at once: a failed ASSERT would leave the test here, with the
    // handler still waiting for its release.
    const bool sawQuarter = pumpUntil([&] { return !delegate.progress.empty(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(sawQuarter);
    // 50 of 200 bytes are 25 percent.
    EXPECT_EQ(delegate.progress.front(), 25);
    ASSERT_TRUE(pumpUntil([&] { return !delegate.outcomes.empty(); }));
    EXPECT_EQ(delegate.progress.back(), 100);
    EXPECT_EQ(delegate.outcomes, std::vector<std::string>{"error 2"}); // 200 bytes of filler are no archive
    EXPECT_EQ(MyDownloader::progressPercent(50, 200), 25);
    // Without an announced size there is no share to compute, and the result is -1.
    EXPECT_EQ(MyDownloader::progressPercent(50, -1), -1);
}

namespace {

uint64_t bytesUnder(const std::string& folder)
{
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // is_regular_file() follows links, so links are ruled out first; otherwise a link's target
        // would be counted as well.
        if (!entry.is_symlink() && entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

} // namespace

TEST_F(MyDownloaderTest, AnUnpackingStopsAsAFailureOnceItWouldWriteMoreThanItsCap)
{
    // 72 MiB of zeros in an archive of a few hundred KiB: a zip bomb, with honest headers.
    const std::string zeros(24u << 20, '\0');
    // Three files of 24 MiB: two make 48 MiB and fit under the cap of 64, the third would bring
    // the total to 72.
    makeZip(stage(), zipPath(), {{"z1.bin", zeros}, {"z2.bin", zeros}, {"z3.bin", zeros}}, "-9 -D");
    EXPECT_LT(std::filesystem::file_size(zipPath()), 1u << 20);
    EXPECT_FALSE(unpack());
    EXPECT_LE(bytesUnder(storage), uint64_t{64} << 20);
    EXPECT_TRUE(driver.logContains("more than 67108864 bytes"));
}

TEST_F(MyDownloaderTest, AnEntryIsWrittenNoFurtherThanItsHeaderDeclares)
{
    // 1 MiB of zeros whose headers are made to say 4096 bytes.
    makeZip(stage(), zipPath(), {{"liar.bin", std::string(1u << 20, '\0')}}, "-9 -D");
    // Zip headers store sizes as four bytes, lowest first: 1 MiB is 0x00100000, written 00 00 10
    // 00, and 4096 is 0x00001000, written 00 10 00 00. The explicit length of 4 is needed because
    // the literals contain NUL bytes.
    patch(zipPath(), std::string("\x00\x00\x10\x00", 4), std::string("\x00\x10\x00\x00", 4));
    EXPECT_FALSE(unpack());
    EXPECT_LE(std::filesystem::file_size(storage + "liar.bin"), 4096u);
}

TEST_F(MyDownloaderTest, TwoSpellingsOfOneNameAreOneFileAndTheLaterEntryWins)
{
    // Large enough to be written by two threads at once if they were two files.
    std::mt19937 random(11);
    auto noise = [&](char tag) {
        std::string content(8u << 20, tag);
        // A random byte at each seventh place, the tag elsewhere; the tag makes a mix of the two
        // contents show up in the comparison.
        for (size_t i = 0; i < content.size(); i += 7) {
            content[i] = static_cast<char>(random());
        }
        return content;
    };
    const std::string first = noise('a');
    const std::string later = noise('b');
    makeZip(stage(), zipPath(),
            {{"big.bin", first}, {"xxbig.bin", later}, {"d/f.txt", "first"}, {"d/Qf.txt", "later"}}, "-1 -D");
    // Both patches keep the length of the name, and "./" or a doubled slash still leads to the
    // same file.
    patch(zipPath(), "xxbig.bin", "./big.bin");
    patch(zipPath(), "d/Qf.txt", "d//f.txt");
    // unpack() deletes the archive, so its bytes are kept and written back for each round. Several
    // rounds give a race between two writers more chances to show.
    const std::string archive = readFile(zipPath());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::ofstream(zipPath(), std::ios::binary) << archive;
        EXPECT_TRUE(unpack());
        EXPECT_TRUE(readFile(storage + "big.bin") == later);
        EXPECT_EQ(readFile(storage + "d/f.txt"), "later");
    }
}

TEST_F(MyDownloaderTest, EntriesNamedLikeTheArchiveOrTheSettingsStoreAreSkipped)
{
    // Two store files are there beforehand to show they are not overwritten; the -shm one is
    // absent, to show it is not created either.
    std::ofstream(storage + "UserDefault.sqlite") << "store";
    std::ofstream(storage + "UserDefault.sqlite-wal") << "log";
    // Writing the first entry would replace the very archive being read. later.txt comes last, so
    // its presence shows that reading went on past the skipped names.
    makeZip(stage(), zipPath(),
            {{"archive.zip", std::string(100000, 'z')},
             {"UserDefault.sqlite", "evil"},
             {"UserDefault.sqlite-wal", "evil"},
             {"UserDefault.sqlite-shm", "evil"},
             {"xxUserDefault.sqlite", "evil"},
             {"later.txt", "later"}},
            "-0 -D");
    patch(zipPath(), "xxUserDefault.sqlite", "./UserDefault.sqlite");
    EXPECT_TRUE(unpack());
    EXPECT_EQ(readFile(storage + "later.txt"), "later");
    EXPECT_EQ(readFile(storage + "UserDefault.sqlite"), "store");
    EXPECT_EQ(readFile(storage + "UserDefault.sqlite-wal"), "log");
    EXPECT_FALSE(fileExists(storage + "UserDefault.sqlite-shm"));
    EXPECT_FALSE(fileExists(zipPath()));
    EXPECT_TRUE(driver.logContains("skipping entry archive.zip"));
    EXPECT_TRUE(driver.logContains("skipping entry UserDefault.sqlite-shm"));
    EXPECT_TRUE(driver.logContains("skipping entry ./UserDefault.sqlite"));
}

TEST_F(MyDownloaderTest, AFolderSwappedForALinkWhileTheFilesAreWrittenLetsNothingOut)
{
    Files files;
    // Many small files make the writing last long enough for the swaps to fall into it.
    for (int i = 0; i < 1500; ++i) {
        files.emplace_back("a/f" + std::to_string(i) + ".txt", "x");
    }
    makeZip(stage(), zipPath(), files);
    const std::string outside = writable() + "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, storage + "swap");

    // Swaps the folder the name pass made with the link, over and over, atomically.
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const std::string folder = storage + "a";
        const std::string link = storage + "swap";
        while (!done) {
            // RENAME_EXCHANGE trades the two names in one step, so "a" is either the real folder
            // or the link and never missing. Until the unpacking has made "a" the call fails and
            // is not counted.
            if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
                ++swaps;
            }
        }
    });
    // The result is left open, since a swap may make a write fail; what counts is that nothing
    // lands outside.
    unpack();
    done = true;
    swapper.join();
    // Without a single swap the check below would prove nothing.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST_F(MyDownloaderTest, NewFoldersTakeTheUmaskAndAreNeverWorldWritable)
{
    auto modeOf = [](const std::string& path) {
        // The word struct is needed, because a function named stat hides the type.
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Drops the file type bits and keeps the permissions.
        return info.st_mode & 07777;
    };
    // The umask takes bits away from 0755: 022 leaves 0755, 077 leaves 0700, and 0 still gives
    // 0755 rather than 0777.
    const struct {
        mode_t umask;
        mode_t expected;
    } cases[] = {{022, 0755}, {077, 0700}, {0, 0755}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        // The folders of the case before have to go, as making a folder that exists already does
        // not change its mode.
        std::filesystem::remove_all(storage);
        std::filesystem::create_directories(storage);
        makeZip(stage(), zipPath(), {{"p/q/r.txt", "r"}});
        // The umask belongs to the whole process, so it is changed only around the two calls under
        // test and put back before anything is checked.
        const mode_t saved = ::umask(c.umask);
        const bool unpacked = unpack();
        const bool made = MyDownloader::createDirectory(storage + "fresh/inner/");
        ::umask(saved);
        EXPECT_TRUE(unpacked);
        EXPECT_TRUE(made);
        EXPECT_EQ(modeOf(storage + "p"), c.expected);
        EXPECT_EQ(modeOf(storage + "p/q"), c.expected);
        EXPECT_EQ(modeOf(storage + "fresh/inner"), c.expected);
    }
}

TEST_F(MyDownloaderTest, AFolderThatCannotBeMadeEndsTheUnpackingAfterTheFilesBeforeIt)
{
    std::ofstream(storage + "blocked") << "a file in the way";
    makeZip(stage(), zipPath(), {{"first.txt", "1"}, {"blocked/x.txt", "x"}, {"third.txt", "3"}});
    // Unlike a name that is refused, a folder that cannot be made is no reason to skip: the
    // entries behind it are left packed and the result is false.
    EXPECT_FALSE(unpack());
    EXPECT_EQ(readFile(storage + "first.txt"), "1");
    EXPECT_FALSE(fileExists(storage + "third.txt"));
    EXPECT_TRUE(driver.logContains("can not create directory " + storage + "blocked"));
}

TEST_F(MyDownloaderTest, ADownloadPastItsTimeLimitOrItsSizeCapEndsInADownloadError)
{
    static constexpr size_t kServed = 40u << 20; // beyond the bundle's cap
    // Shared, as the handlers may outlive the test body by a moment.
    const auto sent = std::make_shared<std::atomic<size_t>>(0);
    auto serveChunk = [sent](httplib::DataSink& sink) {
        static const std::string chunk(1u << 20, 'z');
        *sent += chunk.size();
        // False once the client has closed the connection, which ends the response early.
        return sink.write(chunk.data(), chunk.size());
    };
    // One byte every 100 ms, never finished: it never stalls, and never ends by itself.
    server.server.Get("/trickle.zip", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [this](size_t, httplib::DataSink& sink) {
            std::unique_lock<std::mutex> lock(mutex);
            // True means the test has released the handler, and returning false ends the response;
            // a timeout means 100 ms have passed and the next byte is due.
            if (released.wait_for(lock, std::chrono::milliseconds(100), [&] { return release; })) {
                return false;
            }
            return sink.write("z", 1);
        });
    });
    server.server.Get("/announced.zip", [serveChunk](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kServed, "application/zip",
                                 [serveChunk](size_t offset, size_t, httplib::DataSink& sink) {
                                     return offset < kServed && serveChunk(sink);
                                 });
    });
    server.server.Get("/unannounced.zip", [serveChunk](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip",
                                         [serveChunk](size_t offset, httplib::DataSink& sink) {
                                             if (offset >= kServed) {
                                                 // A chunked response has no announced length, so its
                                                 // end has to be told.
                                                 sink.done();
                                                 return true;
                                             }
                                             return serveChunk(sink);
                                         });
    });
    startServer();

    engine::DownloaderHints limits = MyDownloader::bundleLimits();
    EXPECT_EQ(limits.totalTimeoutSeconds, 120);
    EXPECT_EQ(limits.maxBytes, int64_t{32} << 20);
    // Only the time limit is shortened; the size cap stays at the real 32 MiB for the other two
    // cases.
    limits.totalTimeoutSeconds = 1; // the test does not wait two minutes
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {{"/trickle.zip", "not done within 1 s"},
                 {"/announced.zip", "more than 33554432 bytes"},
                 {"/unannounced.zip", "more than 33554432 bytes"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        *sent = 0;
        RecordingDelegate delegate;
        MyDownloader downloader(server.url(path), storage, limits);
        downloader.setDelegate(&delegate);
        downloader.download();
        EXPECT_TRUE(pumpUntil([&] { return !delegate.outcomes.empty(); }, 10.0));
        EXPECT_EQ(delegate.outcomes, std::vector<std::string>{"error 1"});
        // substr(1) drops the slash: "/trickle.zip" would have been stored as "trickle.zip", and
        // no part of it may stay.
        EXPECT_FALSE(fileExists(storage + std::string(path).substr(1)));
        // Shows that the transfer was cut short: of the 40 MiB, 8 lie beyond the cap, which leaves
        // room for chunks already on their way when the client stops.
        EXPECT_LT(sent->load(), kServed);
        EXPECT_TRUE(driver.logContains(server.url(path) + " -> " + storage + std::string(path).substr(1) +
                                       " failed: " + reason));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Lets a trickle handler that is still waiting finish at once.
        release = true;
    }
    released.notify_all();
}
