/*
 * Downloads files from a local HTTP server and checks two things: what the hooks report, and what
 * is on disk at each point. A typical test registers its handlers, starts the server, ties the
 * hooks to a Record with listen, creates a task and pumps frames until the record has ended.
 * Transfers go on by themselves between frames, but hooks are called while frames are pumped, so a
 * test can look at the disk before any hook has run. A gate holds an answer back half-way, which
 * makes the state in mid-transfer last long enough to be examined.
 */
#include "engine/base/Log.h"
#include "engine/net/Downloader.h"
#include "engine/runtime/Director.h"

#include "support/LocalHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One answer on a plain socket: the head of 200 bytes and the first 50 of them, then
// silence until the client hangs up. Unlike the server it keeps no state a thread
// could be reading when the process exits.
class HalfAnswer {
public:
    explicit HalfAnswer(const std::string& body)
    {
        _fd = openLoopbackSocket(1, _port);
        // Announces 200 bytes but carries 50, so the client goes on waiting for the other 150 and
        // the task stays in flight.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + body.substr(0, 50);
        // The thread is detached and has its own copies of the descriptor and the answer, so it
        // never touches this object and may outlive it.
        std::thread([fd = _fd, answer] {
            const int connection = ::accept(fd, nullptr, nullptr);
            char request[4096];
            (void)!::recv(connection, request, sizeof(request), 0);
            (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Blocks until the client closes the connection or it fails. Closing sooner would end
            // the transfer as a partial file instead of leaving it hanging.
            while (::recv(connection, request, sizeof(request), 0) > 0) {
            }
            ::close(connection);
        }).detach();
    }
    std::string url() const { return loopbackUrl(_port, "/file"); }

private:
    int _fd = -1;
    int _port = 0;
};

// Gives an empty string for a file that can't be opened, so it can be polled while the file is
// still to come.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the lists comparable. Any leftover temporary
    // shows up here by its name.
    std::sort(names.begin(), names.end());
    return names;
}

// One progress report: bytes since the last report, bytes so far, and the size announced, which is
// -1 when the server gave none.
struct Progress {
    int64_t step, total, expected;
    bool operator==(const Progress& o) const
    {
        return step == o.step && total == o.total && expected == o.expected;
    }
};

// Everything the hooks said, in order.
struct Record {
    std::vector<Progress> progress;
    std::vector<std::string> events; // "progress", "success <id>", "error <code> <internal>"
    std::string errorText;
    // rfind with position 0 tests whether the string begins with the word. Looking at the last
    // event is enough to see that the task is over.
    bool ended() const
    {
        return !events.empty() &&
               (events.back().rfind("success", 0) == 0 || events.back().rfind("error", 0) == 0);
    }
};

// The hooks keep a reference to the record, so it has to live as long as they can be called.
// Listening again with another record replaces them. Call it before creating a task, so that no
// report is missed.
void listen(Downloader& downloader, Record& record)
{
    downloader.onTaskProgress = [&record](const DownloadTask&, int64_t step, int64_t total,
                                          int64_t expected) {
        record.progress.push_back({step, total, expected});
        record.events.push_back("progress");
    };
    downloader.onFileTaskSuccess = [&record](const DownloadTask& task) {
        record.events.push_back("success " + task.identifier);
    };
    downloader.onTaskError = [&record](const DownloadTask&, int code, int internal, const std::string& text) {
        record.events.push_back("error " + std::to_string(code) + " " + std::to_string(internal));
        record.errorText = text;
    };
}

std::string pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The i / 251 term shifts the sequence slowly, so it doesn't repeat every 256 bytes: byte
        // 0 is 0 while byte 256 is 1. A piece written at the wrong offset therefore changes the
        // content.
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return data;
}

class DownloaderTest : public ::testing::Test {
protected:
    static constexpr const char* kInheritedDir = "STORY_DOWNLOADER_TEST_DIR";

    void SetUp() override
    {
        setLogToStderr(false);
        // A death test's child works in its parent's folder, so the parent can look at what it left.
        if (const char* inherited = std::getenv(kInheritedDir)) {
            dir = inherited;
            // The child must not make a folder of its own, or the parent would be looking into the
            // wrong one.
            return;
        }
        char name[] = "/tmp/downloader-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override
    {
        // The order matters: the downloader goes first so no transfer is running, then the gate
        // opens so a handler still waiting there can return, and then the server is stopped. The
        // folder is deleted last, when nothing writes to it any more.
        downloader.reset();
        gate.open();
        server.stop();
        Director::getInstance()->reset();
        fs::remove_all(dir);
        setLogToStderr(true);
    }

    // Serves 50 of 200 announced bytes, then waits at the gate; `rest` says what follows.
    enum class Rest { Send, Drop };
    void serveFiftyThen(const std::string& path, Rest rest)
    {
        server.server.Get(path, [this, rest](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(200, "application/octet-stream",
                                     [this, rest](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The server calls this again until 200 bytes are sent.
                                         // The first call has offset 0 and sends 50; the next
                                         // comes with offset 50 and takes the branch that `rest`
                                         // chose.
                                         if (offset == 0) {
                                             return sink.write(body.data(), 50);
                                         }
                                         if (rest == Rest::Drop) {
                                             // Returning false breaks the answer off, leaving the
                                             // client with 50 of the 200 bytes it was promised.
                                             return false;
                                         }
                                         gate.wait();
                                         return sink.write(body.data() + offset, 200 - offset);
                                     });
        });
    }

    fs::path dir;
    // The handlers use the gate and the body from the server's side, so both are declared before
    // the server and thus destroyed after it.
    Gate gate;
    const std::string body = pattern(200);
    LocalServer server;
    std::unique_ptr<Downloader> downloader = std::make_unique<Downloader>();
};

TEST_F(DownloaderTest, SuccessReplacesTheFileAndReportsProgressEndingAtTheTotal)
{
    const std::string content = pattern(300 * 1024);
    server.server.Get("/ssl.zip", [content](const httplib::Request&, httplib::Response& res) {
        res.set_content(content, "application/zip");
    });
    // Without a Content-Length the expected total stays unknown.
    server.server.Get("/chunked.zip", [content](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [content](size_t offset,
                                                                      httplib::DataSink& sink) {
            if (offset >= content.size()) {
                sink.done();
                return true;
            }
            // At most 64 KiB per call, so the 300 KiB arrive in five writes, the last one shorter.
            return sink.write(content.data() + offset, std::min<size_t>(64 * 1024, content.size() - offset));
        });
    });
    server.start();

    for (const auto& [path, expected] : {std::pair<std::string, int64_t>{"/ssl.zip", 300 * 1024},
                                         std::pair<std::string, int64_t>{"/chunked.zip", -1}}) {
        SCOPED_TRACE(path);
        const fs::path target = dir / "ssl.zip";
        // Something to be replaced: the new content must take the place of the old and not be
        // added to it.
        std::ofstream(target) << "an older bundle";
        Record record;
        listen(*downloader, record);
        auto task = downloader->createDownloadFileTask(server.url(path), target.string(), "bundle");
        EXPECT_EQ(task->requestURL, server.url(path));
        EXPECT_EQ(task->storagePath, target.string());
        // The whole body lands in many pieces before any frame runs...
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        // No frame is pumped in this wait, so the finished file appears without the help of a
        // frame. The deadline keeps a broken download from hanging the test.
        while (readFile(target) != content && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(record.events.empty());
        ASSERT_TRUE(pumpUntil([&] { return record.ended(); }));

        // ...so the first frame hears of all of them in one report, then of the success.
        const int64_t size = static_cast<int64_t>(content.size());
        EXPECT_EQ(record.events, (std::vector<std::string>{"progress", "success bundle"}))
            << record.errorText;
        ASSERT_EQ(record.progress.size(), 1u);
        // One report covers the whole body, so the step equals the total. For the chunked answer
        // the expected size is -1 even though the download is complete.
        EXPECT_EQ(record.progress[0], (Progress{size, size, expected}));
        EXPECT_EQ(readFile(target), content);
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"ssl.zip"});
    }
}

// The gate stays shut until the first report has been checked, so that report can't contain more
// than the first 50 bytes.
TEST_F(DownloaderTest, ProgressOfFiftyOfTwoHundredBytesIsReportedAsSuch)
{
    serveFiftyThen("/file", Rest::Send);
    server.start();
    Record record;
    listen(*downloader, record);
    downloader->createDownloadFileTask(server.url("/file"), (dir / "file").string());

    ASSERT_TRUE(pumpUntil([&] { return !record.progress.empty(); }));
    EXPECT_EQ(record.progress[0], (Progress{50, 50, 200}));
    EXPECT_FALSE(record.ended());
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return record.ended(); }));
    // The task was created without an identifier, so nothing follows the space.
    EXPECT_EQ(record.events.back(), "success ");
    EXPECT_EQ(record.progress.back().total, 200);
    EXPECT_EQ(record.progress.back().expected, 200);
    EXPECT_EQ(readFile(dir / "file"), body);
}

TEST_F(DownloaderTest, FailureLeavesNeitherTheFileNorATemporary)
{
    serveFiftyThen("/dropped", Rest::Drop);
    server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such file here", "text/plain");
    });
    server.server.Get("/moved-to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    server.start();

    struct Case {
        std::string url;
        std::string path;
        int code;
        int internal;
    };
    // Each row fails at a different point: an HTTP error status, a connection dropped after 50
    // bytes, a redirect to a scheme that is refused, a URL scheme not accepted at all, a target
    // folder that doesn't exist, and an empty target path. The last number is the detail that goes
    // with the code: the HTTP status, the curl result or errno, and 0 for bad parameters.
    const std::vector<Case> cases = {
        {server.url("/missing"), "a.bin", DownloadTask::kErrorHttpStatus, 404},
        {server.url("/dropped"), "b.bin", DownloadTask::kErrorTransfer, CURLE_PARTIAL_FILE},
        {server.url("/moved-to-file"), "c.bin", DownloadTask::kErrorTransfer, CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp://127.0.0.1/x.bin", "d.bin", DownloadTask::kErrorInvalidParams, 0},
        {server.url("/dropped"), "no-such-dir/e.bin", DownloadTask::kErrorFileOperation, ENOENT},
        {server.url("/dropped"), "", DownloadTask::kErrorInvalidParams, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " -> " + c.path);
        Record record;
        // Declared after the record, so it is destroyed first and its hooks can't reach a dead
        // record.
        Downloader local;
        listen(local, record);
        // An empty path is passed on as it is; joined to the folder it would name the folder
        // itself and test something else.
        local.createDownloadFileTask(c.url, c.path.empty() ? "" : (dir / c.path).string());
        ASSERT_TRUE(pumpUntil([&] { return record.ended(); }));
        EXPECT_EQ(record.events.back(), "error " + std::to_string(c.code) + " " + std::to_string(c.internal));
        EXPECT_FALSE(record.errorText.empty());
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{});
        if (c.code == DownloadTask::kErrorHttpStatus) {
            EXPECT_TRUE(record.progress.empty()) << "the body of an error page is no progress";
        }
    }
}

TEST_F(DownloaderTest, StalledTransferFailsAfterTheStallLimit)
{
    serveFiftyThen("/stall", Rest::Send);
    server.start();
    DownloaderHints hints;
    hints.stallTimeoutSeconds = 1;
    // The hints are given at construction, so the fixture's downloader is replaced by one with the
    // one-second limit. The gate stays shut until TearDown, so after 50 bytes nothing more comes.
    downloader = std::make_unique<Downloader>(hints);
    Record record;
    listen(*downloader, record);
    downloader->createDownloadFileTask(server.url("/stall"), (dir / "stall").string());

    ASSERT_TRUE(pumpUntil([&] { return record.ended(); }, 3.0));
    EXPECT_EQ(record.events.back(), "error " + std::to_string(DownloadTask::kErrorTransfer) + " " +
                                        std::to_string(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{});
}

TEST_F(DownloaderTest, DestroyingFromAHookMidTransferRemovesTheTemporaryAndEndsAllHooks)
{
    serveFiftyThen("/file", Rest::Send);
    server.start();
    Record record;
    listen(*downloader, record);
    // Replaces the progress hook that listen set; the success and error hooks stay and would add
    // to the events. The report is stored before the reset, because the hook may be destroyed
    // together with the downloader and must not use its captures afterwards.
    downloader->onTaskProgress = [&](const DownloadTask&, int64_t step, int64_t total, int64_t expected) {
        record.progress.push_back({step, total, expected});
        downloader.reset(); // the temporary with 50 bytes exists now
    };
    downloader->createDownloadFileTask(server.url("/file"), (dir / "file").string());

    ASSERT_TRUE(pumpUntil([&] { return !record.progress.empty(); }));
    EXPECT_EQ(downloader, nullptr);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{});
    gate.open();
    // The condition never holds, so this just pumps for a while and gives a late hook its chance
    // to show up in the record now that the rest can be sent.
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(record.progress.size(), 1u);
    EXPECT_TRUE(record.events.empty());
}

TEST_F(DownloaderTest, ProcessExitWithATaskInFlightEndsCleanlyAndRemovesTheTemporary)
{
    // The child runs the test afresh, so it has its own server and downloader.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the child is started, as it inherits the environment. Its SetUp then finds this
    // folder.
    setenv(kInheritedDir, dir.c_str(), 1);
    // Under the sanitizers a crash, a race report or a leak at exit changes the exit code.
    EXPECT_EXIT(
        {
            HalfAnswer half(body);
            static Downloader* leftOver = new Downloader(); // never destroyed, as a careless owner would
            Record record;
            listen(*leftOver, record);
            leftOver->createDownloadFileTask(half.url(), (dir / "file").string());
            pumpUntil([&] { return !record.progress.empty(); }); // the temporary exists now
            std::exit(record.progress.empty() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Left in place, it would make the SetUp of later tests take over this folder, which TearDown
    // deletes.
    unsetenv(kInheritedDir);
    // The child leaves through std::exit and never reaches its TearDown, so an empty folder means
    // that the temporary was removed on the way out of the process. The child's exit code 0
    // vouches that progress had been reported, and so that there was something to remove.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{});
}

} // namespace
