// One worker thread running libcurl transfers side by side: what HttpClient and
// Downloader share. A client hands it jobs; the worker starts each, drives them all
// and hands every job back through the end hook once it has run its course or could
// not start. Jobs still queued or running when the worker stops are cancelled and
// destroyed by the destructor, on the thread that destroys the worker.
//
// Every worker still alive at the end of the process is stopped before the TLS
// library's exit handler runs, so no transfer outlives the libraries it uses.
// Main thread only, but for the hooks, which run on the worker.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// True for an address that starts with http:// or https:// and has more after it.
bool hasHttpScheme(const std::string& url);

// A transfer of `url` that speaks only http and https, redirects included, gives the
// body to write(user) and libcurl's reason for a failure to errorBuffer
// (CURL_ERROR_SIZE bytes); null when libcurl cannot make one.
CURL* newHttpTransfer(const std::string& url, long connectTimeoutSeconds, char* errorBuffer,
                      curl_write_callback write, void* user);

// A transfer that ended on a redirect to an address that is not http or https: the
// scheme it was sent to, in a reason that names it ("redirected to a file: address").
// libcurl says "unsupported protocol" when built with that protocol and "bad URL" when
// built for http only, as a phone's is; both are this one refusal. Empty otherwise.
std::string refusedRedirect(CURL* easy, CURLcode result);

class CurlMultiWorker {
public:
    // One transfer. Every hook runs on the worker thread.
    class Job {
    public:
        virtual ~Job() = default;
        // Makes the transfer, or returns null having noted why it cannot start.
        virtual CURL* begin() = 0;
        // The transfer could not start after all (it is gone already), or there is no pool.
        virtual void refused(const char* why) = 0;
        // The transfer ended with `result`; it is closed right after.
        virtual void finish(CURL* easy, CURLcode result) = 0;
        // Asked after every round while the transfer runs; true ends it at once, the
        // job having noted why.
        virtual bool stalled() { return false; }
        // The worker stops while the transfer runs; it is closed right after.
        virtual void cancel() {}
    };
    // Takes a job that has ended or could not start; on the worker thread, or inside
    // add when there is no pool.
    using EndHook = std::function<void(std::unique_ptr<Job>)>;

    static constexpr int kIdleWaitMs = 1000;

    // `name` starts the log lines. The worker sleeps at most kIdleWaitMs when nothing
    // happens and at most busyWaitMs while transfers run; add and stop wake it at once.
    CurlMultiWorker(const char* name, EndHook onEnd, int busyWaitMs = kIdleWaitMs);
    ~CurlMultiWorker();
    CurlMultiWorker(const CurlMultiWorker&) = delete;
    CurlMultiWorker& operator=(const CurlMultiWorker&) = delete;

    // False when libcurl gave no transfer pool; every job is then refused.
    bool ready() const { return _multi != nullptr; }
    void add(std::unique_ptr<Job> job);
    // Ends the thread; what was queued or running waits for the destructor.
    void stop();

private:
    void run();
    CURL* start(Job& job);
    void close(CURL* easy);

    const EndHook _onEnd;
    const int _busyWaitMs;
    CURLM* _multi = nullptr;

    std::mutex _mutex;
    std::vector<std::unique_ptr<Job>> _queue; // waiting to start; after stop, left over
    bool _stopping = false;
    std::thread _thread;
};

} // namespace engine
