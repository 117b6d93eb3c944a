// The process-wide asynchronous HTTP client. `send` queues a request; one worker
// thread runs every transfer (concurrently, over libcurl) and hands each answer to
// the main thread's function queue, so the request's callback runs inside a later
// Director::mainLoop, never inside send and never on the worker. The worker works on
// copies and touches no engine object but that queue.
//
// Limits: a connection must be made within the connect time-out and the whole
// exchange, redirects included, must end within the read time-out; a body larger
// than kMaxBodyBytes is cut there and the exchange fails. Only http and https are
// spoken, redirects included. Every failure is logged once, naming the address.
//
// Lifetime: destroyInstance (or the end of the process) cancels whatever is in
// flight; no callback runs after the client is gone. An answer already handed to the
// main thread owns its request, so dropping it (Director::reset) just releases it.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class CurlMultiWorker;
class HttpRequest;

class HttpClient {
public:
    static constexpr size_t kMaxBodyBytes = size_t{32} << 20;
    static constexpr int kDefaultConnectTimeoutSeconds = 30;
    static constexpr int kDefaultReadTimeoutSeconds = 60;
    // The certificate bundle's download (a file, through the downloader): all of it
    // within this long, and no larger than this.
    static constexpr int kBundleTotalTimeoutSeconds = 120;
    static constexpr int64_t kBundleMaxBytes = int64_t{32} << 20;

    static HttpClient* getInstance();
    static void destroyInstance();

    // Retains the request until its answer has been delivered or dropped. Null is ignored.
    void send(HttpRequest* request);

    // Hears every request as `send` takes it, before anything goes out, on the main
    // thread: for a program that records what it sends, and may wrap the request's
    // response callback to learn when the answer is delivered. Kept across
    // destroyInstance; an empty function stops it.
    using SendObserver = std::function<void(HttpRequest& request)>;
    static void setSendObserver(SendObserver observer);

    // Seconds; they apply to requests sent afterwards. Values below 1 mean 1.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const { return _connectTimeout; }
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const { return _readTimeout; }

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    struct Exchange; // a backend's
    struct Outcome;  // every backend's part of it

    HttpClient();
    ~HttpClient();
    // Tells the send observer, if there is one.
    static void observeSend(HttpRequest& request);
    void deliver(Outcome& outcome);

    int _connectTimeout = kDefaultConnectTimeoutSeconds;
    int _readTimeout = kDefaultReadTimeoutSeconds;
    // Answers posted to the main thread hold a weak reference; it dies with the client.
    std::shared_ptr<char> _alive;
    std::unique_ptr<CurlMultiWorker> _worker;
};

} // namespace engine
