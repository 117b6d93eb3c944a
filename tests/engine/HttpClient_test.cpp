/*
 * Runs HttpClient against a local HTTP server and bare loopback sockets and checks what reaches
 * the response callbacks. A test registers its handlers, starts the server, asks it for urls and
 * sends requests whose callbacks copy the response into local structs; pumpUntil then runs frames,
 * because answers are delivered only inside the main loop. Handlers run on the server's threads,
 * so what they share with a test lives in the fixture behind a mutex, an atomic or a gate.
 * TearDown takes the client down before the server, so requests left in flight cannot reach into
 * the next test.
 */
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/runtime/Director.h"

#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

// A TCP socket on 127.0.0.1 that either refuses connections (bound, not listening)
// or accepts them into its backlog and never says a word.
class SilentSocket {
public:
    // 8 asks for a listening socket with room for waiting connections, 0 for one that is bound and
    // nothing more.
    explicit SilentSocket(bool listening) : _fd(openLoopbackSocket(listening ? 8 : 0, port)) {}
    ~SilentSocket() { ::close(_fd); }
    std::string url(const std::string& path) const { return loopbackUrl(port, path); }
    // Has to stay above _fd: members are initialised in order of declaration, so the 0 is in place
    // before openLoopbackSocket is handed port. The other way round, the 0 would wipe out whatever
    // that call stored.
    int port = 0;

private:
    int _fd;
};

// What a callback saw, kept after the response is gone.
struct Answer {
    // Stays false until the callback runs, so tests wait for it to turn true and also use it to
    // show that a callback was not called.
    bool arrived = false;
    bool succeeded = false;
    long code = 0;
    std::string body;
    std::string error;
    std::string tag;
    // True if three things held at once: the callback ran on the thread that made the request, a
    // main loop was in progress, and the client passed in was the current instance.
    bool onMainThreadInsideLoop = false;
};

// The caller owns one reference to the result and must release it. The callback keeps the bare
// answer pointer, so the Answer has to live until the request is delivered or dropped.
HttpRequest* makeRequest(const std::string& url, Answer* answer,
                         HttpRequest::Type type = HttpRequest::Type::GET)
{
    auto* request = new HttpRequest();
    request->setUrl(url);
    request->setRequestType(type);
    // Taken here rather than in the callback, so makeRequest must be called on the main thread for
    // the later comparison to mean anything.
    const auto mainThread = std::this_thread::get_id();
    request->setResponseCallback([answer, mainThread](HttpClient* client, HttpResponse* response) {
        answer->arrived = true;
        answer->onMainThreadInsideLoop =
            std::this_thread::get_id() == mainThread && g_inMainLoop && client == HttpClient::getInstance();
        answer->succeeded = response->isSucceed();
        answer->code = response->getResponseCode();
        // Copied by range, not as a C string, so zero bytes inside a body are kept.
        answer->body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        answer->error = response->getErrorBuffer();
        answer->tag = response->getHttpRequest()->getTag();
    });
    return request;
}

// Gives up the caller's reference straight after sending. The client holds its own until the
// request is done, so setters such as setTag belong before this call and the pointer should not be
// used after it.
void sendAndRelease(HttpRequest* request)
{
    HttpClient::getInstance()->send(request);
    request->release();
}

class HttpClientTest : public ::testing::Test {
protected:
    // Many tests provoke failures that get logged; this keeps those lines off stderr. Sinks added
    // with addLogSink still receive them.
    void SetUp() override { setLogToStderr(false); }
    void TearDown() override
    {
        // The order matters. With the client gone no further callback is delivered, then the gate
        // opens so that a handler blocked in gate.wait() can finish, and only then is the server
        // stopped. The reset drops what is still queued for the main thread.
        HttpClient::destroyInstance();
        gate.open();
        server.stop();
        Director::getInstance()->reset();
        setLogToStderr(true);
    }

    // Answers "hi" at /hello and counts the answers.
    void serveCountedHello()
    {
        // The count goes up inside the handler, before the server has written the response. A
        // nonzero served therefore means that the request came in, not that the client has its
        // answer, which is why callers sleep a little longer after waitUntilServed.
        server.server.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi", "text/plain");
            ++served;
        });
    }

    // Waits, running no frame, until the server has answered once (or 2 s pass).
    void waitUntilServed()
    {
        // Running out of time is not reported as a failure here; the caller's own checks have to
        // notice it.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (served == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // What the handlers share with the test; they may still run until TearDown stops the server.
    Gate gate;
    // Guards seen, since handlers for two requests can run at the same time on different server
    // threads.
    std::mutex seenMutex;
    std::vector<std::string> seen;
    std::atomic<int> served{0};
    // Kept in the fixture because the chunked provider reads overBody after its handler has
    // returned. Both are filled before the server starts and only read afterwards, so they need no
    // lock.
    std::string exactBody, overBody;
    // Declared last and so destroyed first, while the members its handlers use still exist.
    LocalServer server;
};

TEST_F(HttpClientTest, GetAndPostArriveAsSentAndAnswersCarryStatusAndBody)
{
    server.server.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back("GET " + req.path + " probe=" + req.get_header_value("X-Probe"));
        res.set_content("hello body", "text/plain");
    });
    server.server.Post("/submit", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back("POST " + req.path + " " + req.get_header_value("Content-Type") + " [" + req.body +
                       "]");
        res.status = 201;
        res.set_content("posted", "text/plain");
    });
    server.start();

    Answer got, posted;
    HttpRequest* get = makeRequest(server.url("/hello"), &got);
    get->setHeaders({"X-Probe: 1"});
    get->setTag("greeting");
    sendAndRelease(get);
    HttpRequest* post = makeRequest(server.url("/submit"), &posted, HttpRequest::Type::POST);
    // An array, so that sizeof sees past the inner zero: it gives 38 with the closing zero, hence
    // 37 bytes are sent, where strlen would stop at 32.
    const char body[] = "os=android&package_name=kr.story\0tail";
    post->setRequestData(body, sizeof(body) - 1); // the zero byte and what follows go out too
    sendAndRelease(post);

    ASSERT_TRUE(pumpUntil([&] { return got.arrived && posted.arrived; }));
    EXPECT_TRUE(got.succeeded);
    EXPECT_EQ(got.code, 200);
    EXPECT_EQ(got.body, "hello body");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.tag, "greeting");
    EXPECT_TRUE(posted.succeeded);
    EXPECT_EQ(posted.code, 201);
    EXPECT_EQ(posted.body, "posted");

    std::lock_guard<std::mutex> lock(seenMutex);
    // The two requests may reach the server in either order; sorting puts GET before POST and
    // makes the indexes below fixed.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "GET /hello probe=1");
    // The test sets no Content-Type, so the form type seen here is the one the client supplies by
    // itself. The expected body is built with its length, or it would end at the zero byte.
    EXPECT_EQ(seen[1], std::string("POST /submit application/x-www-form-urlencoded [") +
                           std::string(body, sizeof(body) - 1) + "]");
}

TEST_F(HttpClientTest, CallbacksRunOnTheMainThreadOnlyInsideMainLoop)
{
    serveCountedHello();
    server.start();

    Answer answer;
    sendAndRelease(makeRequest(server.url("/hello"), &answer));
    // Sending returns without calling back.
    EXPECT_FALSE(answer.arrived);
    // The server answers and the worker finishes, but without frames nothing is delivered.
    waitUntilServed();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(answer.arrived);

    ASSERT_TRUE(pumpUntil([&] { return answer.arrived; }));
    EXPECT_TRUE(answer.onMainThreadInsideLoop);
    EXPECT_TRUE(answer.succeeded);
}

TEST_F(HttpClientTest, FailuresCarryTheirStatusAndAReason)
{
    server.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello body", "text/plain");
    });
    server.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    server.server.Get("/moved",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    server.server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    server.server.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1:" + std::to_string(server.port) + "/hello");
    });
    server.start();
    // Holding the port bound without listening makes the connection attempt fail, and keeps
    // another program from taking the port meanwhile.
    SilentSocket refusing(false);

    // An empty errorHas is found in any text, so for such a case only the presence of some reason
    // is checked.
    struct Case {
        std::string url;
        bool succeeded;
        long code;
        std::string errorHas; // part of the reason
        std::string body;
    };
    // A redirect to another http path is followed and ends in 200. One to file or ftp is not, so
    // the request fails with the 302 itself as its status. Where no HTTP answer came at all, the
    // code is kNoStatus. "onnect" matches the word with a large or a small first letter.
    const std::vector<Case> cases = {
        {server.url("/moved"), true, 200, "", "hello body"},
        {server.url("/missing"), false, 404, "404", ""},
        {server.url("/broken"), false, 500, "500", "oops"},
        {server.url("/to-file"), false, 302, "file", ""},
        {server.url("/to-ftp"), false, 302, "ftp", ""},
        {refusing.url("/hello"), false, HttpResponse::kNoStatus, "onnect", ""},
        {"ftp://127.0.0.1/hello", false, HttpResponse::kNoStatus, "not an http or https address", ""},
        {"127.0.0.1/hello", false, HttpResponse::kNoStatus, "not an http or https address", ""},
        {"", false, HttpResponse::kNoStatus, "not an http or https address", ""},
        {"http://[::1", false, HttpResponse::kNoStatus, "", ""},
    };

    std::mutex logMutex;
    std::vector<std::string> logLines;
    const int sink = addLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.push_back(line);
    });
    // Sized in full before the first send, because the callbacks keep pointers to the elements and
    // a growing vector would move them.
    std::vector<Answer> answers(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        sendAndRelease(makeRequest(cases[i].url, &answers[i]));
    }
    const bool allArrived = pumpUntil([&] {
        return std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.arrived; });
    });
    // Comes before the ASSERT, which may leave the function early: the sink refers to the local
    // mutex and vector and must be gone before they are.
    removeLogSink(sink);
    ASSERT_TRUE(allArrived);

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        const Case& c = cases[i];
        const Answer& a = answers[i];
        EXPECT_EQ(a.succeeded, c.succeeded);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.body, c.body);
        if (c.succeeded) {
            EXPECT_EQ(a.error, "");
            continue;
        }
        EXPECT_FALSE(a.error.empty());
        EXPECT_NE(a.error.find(c.errorHas), std::string::npos) << a.error;
        std::lock_guard<std::mutex> lock(logMutex);
        // Each failure must be logged exactly once, under the address first asked for, even after
        // a redirect. The empty address is looked for as "GET  failed" with two spaces, which the
        // lines of the other cases do not contain.
        const size_t lines = std::count_if(logLines.begin(), logLines.end(), [&](const std::string& line) {
            return line.find("GET " + c.url + " failed") != std::string::npos;
        });
        EXPECT_EQ(lines, 1u);
    }
}

TEST_F(HttpClientTest, ServerThatNeverAnswersFailsAtTheReadLimit)
{
    // The system completes the connection from the backlog, so connecting succeeds and it is the
    // wait for an answer that runs out.
    SilentSocket silent(true);
    HttpClient::getInstance()->setTimeoutForRead(1);
    Answer answer;
    const auto start = Clock::now();
    sendAndRelease(makeRequest(silent.url("/hello"), &answer));

    // The wait of 3 s is longer than the 2 s allowed below, so an answer that is somewhat late
    // still arrives and fails with its measured time.
    ASSERT_TRUE(pumpUntil([&] { return answer.arrived; }, 3.0));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(answer.succeeded);
    EXPECT_EQ(answer.code, HttpResponse::kNoStatus);
    EXPECT_NE(answer.error.find("timed out"), std::string::npos) << answer.error;
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 2.0);
}

TEST_F(HttpClientTest, BodyOverThirtyTwoMebibytesIsCutAndFails)
{
    constexpr size_t kLimit = HttpClient::kMaxBodyBytes;
    exactBody.assign(kLimit, 'x');
    // One mebibyte over the limit, 33 MiB in all.
    overBody.assign(kLimit + (size_t{1} << 20), 'y');
    server.server.Get("/exact", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(exactBody, "application/octet-stream");
    });
    server.server.Get("/announced", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(overBody, "application/octet-stream");
    });
    // Chunked: the size is not known until the body runs past the limit.
    server.server.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                // The server calls this again and again with the offset reached so far. Pieces are
                // at most 1 MiB, so a full transfer takes 33 calls and one more, at offset 33 MiB,
                // that ends it. A failed write, as when the client hangs up, returns false and
                // stops the sending.
                if (offset >= overBody.size()) {
                    sink.done();
                    return true;
                }
                const size_t length = std::min<size_t>(size_t{1} << 20, overBody.size() - offset);
                return sink.write(overBody.data() + offset, length);
            });
    });
    server.start();

    // Holds the size in place of the body, to avoid another copy of up to 32 MiB.
    struct Outcome {
        bool arrived = false;
        bool succeeded = false;
        long code = 0;
        size_t size = 0;
        std::string error;
    };
    std::vector<Outcome> outcomes(3);
    const std::vector<std::string> paths = {"/exact", "/announced", "/chunked"};
    for (size_t i = 0; i < paths.size(); ++i) {
        auto* request = new HttpRequest();
        request->setUrl(server.url(paths[i]));
        Outcome* outcome = &outcomes[i];
        request->setResponseCallback([outcome](HttpClient*, HttpResponse* response) {
            outcome->arrived = true;
            outcome->succeeded = response->isSucceed();
            outcome->code = response->getResponseCode();
            outcome->size = response->getResponseData()->size();
            outcome->error = response->getErrorBuffer();
        });
        sendAndRelease(request);
    }
    // A generous deadline: under the thread sanitizer moving 100 MiB takes seconds.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.arrived; });
        },
        10.0));

    // A body of exactly the limit still passes; the limit is inclusive.
    EXPECT_TRUE(outcomes[0].succeeded) << outcomes[0].error;
    EXPECT_EQ(outcomes[0].size, kLimit);
    for (size_t i = 1; i < outcomes.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_FALSE(outcomes[i].succeeded);
        // The status line came before the body was cut, so the code stays 200 although the request
        // failed.
        EXPECT_EQ(outcomes[i].code, 200);
        EXPECT_EQ(outcomes[i].error, "body larger than 32 MiB");
        // How much of a cut body is kept is left open, as long as it does not exceed the limit.
        EXPECT_LE(outcomes[i].size, kLimit);
    }
}

TEST_F(HttpClientTest, DestroyWithRequestsInFlightReleasesThemAndCallsNothing)
{
    server.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        // Holds the slow answer back until the test opens the gate, so the request is surely
        // unanswered when the client is destroyed.
        gate.wait();
        res.set_content("late", "text/plain");
    });
    serveCountedHello();
    server.start();

    Answer slow, quick;
    HttpRequest* slowRequest = makeRequest(server.url("/slow"), &slow);
    HttpRequest* quickRequest = makeRequest(server.url("/hello"), &quick);
    // Sent without releasing, so that the test keeps a reference through which the counts can be
    // read later.
    HttpClient::getInstance()->send(slowRequest);
    HttpClient::getInstance()->send(quickRequest);
    // The quick answer is handed to the main thread but not yet delivered; the slow one is still out.
    waitUntilServed();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // The gate is still closed, so the client has to let go of the slow request without its
    // answer. Opening it afterwards gives a late answer the chance to show up wrongly.
    HttpClient::destroyInstance();
    gate.open();
    // The condition never holds, so this simply runs frames for 0.3 s; the result is of no
    // interest.
    pumpUntil([] { return false; }, 0.3);

    EXPECT_FALSE(slow.arrived);
    EXPECT_FALSE(quick.arrived);
    // Only the test's own references are left.
    EXPECT_EQ(slowRequest->getReferenceCount(), 1u);
    EXPECT_EQ(quickRequest->getReferenceCount(), 1u);
    slowRequest->release();
    quickRequest->release();

    // A new client works after the old one is gone.
    Answer again;
    sendAndRelease(makeRequest(server.url("/hello"), &again));
    ASSERT_TRUE(pumpUntil([&] { return again.arrived; }));
    EXPECT_TRUE(again.succeeded);
}

TEST_F(HttpClientTest, DirectorResetDropsAPostedAnswerAndReleasesItsRequest)
{
    serveCountedHello();
    server.start();

    Answer answer;
    HttpRequest* request = makeRequest(server.url("/hello"), &answer);
    HttpClient::getInstance()->send(request);
    waitUntilServed();
    // Long enough for the worker to post the answer on any sane machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Director::getInstance()->reset();
    // Checked before any further frame, so the reset itself must have released the reference held
    // by the queued answer.
    EXPECT_EQ(request->getReferenceCount(), 1u);
    pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(answer.arrived);
    request->release();
}

TEST_F(HttpClientTest, ProcessExitWithARequestInFlightEndsCleanly)
{
    // The child runs the test afresh, so it has its own socket and client. The socket
    // is used rather than the server because no server thread must outlive exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Listening, so that the child's request connects and then hangs, still in flight when the
    // child exits.
    SilentSocket silent(true);
    // Under the sanitizers a crash, a race report or a leak at exit changes the exit code.
    EXPECT_EXIT(
        {
            Answer answer;
            sendAndRelease(makeRequest(silent.url("/hello"), &answer));
            pumpUntil([] { return false; }, 0.1);
            std::exit(answer.arrived ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(HttpClientTest, TheSendObserverHearsEachRequestAsItIsSentEvenOneThatCannotGoOut)
{
    struct Sent {
        HttpRequest::Type type;
        std::string url, body;
    };
    std::vector<Sent> sent;
    // The observer gets the live request by reference, so the values are copied out. The body is
    // built from pointer and size, as request data may contain zero bytes.
    HttpClient::setSendObserver([&sent](HttpRequest& request) {
        sent.push_back({request.getRequestType(), request.getUrl(),
                        std::string(request.getRequestData(), request.getRequestDataSize())});
    });
    Answer refused;
    HttpRequest* post = makeRequest("ftp://127.0.0.1/x", &refused, HttpRequest::Type::POST);
    post->setRequestData("a=1", 3);
    sendAndRelease(post);
    ASSERT_EQ(sent.size(), 1u); // heard inside send, before any frame
    EXPECT_EQ(sent[0].type, HttpRequest::Type::POST);
    EXPECT_EQ(sent[0].url, "ftp://127.0.0.1/x");
    EXPECT_EQ(sent[0].body, "a=1");

    // With no observer set the next send goes unheard, and the count stays at 1.
    HttpClient::setSendObserver(nullptr);
    Answer later;
    sendAndRelease(makeRequest("ftp://127.0.0.1/y", &later));
    EXPECT_EQ(sent.size(), 1u);
    // Requests refused for their address still get their callback, through the main loop like the
    // others. Waiting for both keeps the two local Answers alive until they have been written.
    ASSERT_TRUE(pumpUntil([&] { return refused.arrived && later.arrived; }));
}
