#include "engine/HttpClient.h"

#include "engine/Director.h"
#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr const char* kProtocols = "http,https";
constexpr long kMaxRedirects = 5;
// The worker sleeps at most this long when nothing happens; send and shutdown wake it at once.
constexpr int kIdleWaitMs = 1000;

HttpClient* s_instance = nullptr;

bool hasHttpScheme(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::strlen(scheme);
        if (url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0) {
            return true;
        }
    }
    return false;
}

const char* methodName(HttpRequest::Type type)
{
    return type == HttpRequest::Type::POST ? "POST" : "GET";
}

} // namespace

// One request on its way: a copy of what to send, the transfer while it runs, and
// the outcome. It owns one reference to the request, so it must be destroyed on the
// main thread: the worker only ever hands it on (to the main thread's queue, or back
// to the client's queue when stopping), never destroys it.
struct HttpClient::Exchange {
    explicit Exchange(HttpRequest* request) : request(request) { request->retain(); }
    ~Exchange() { request->release(); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    HttpRequest* request;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    long connectTimeout = kDefaultConnectTimeoutSeconds;
    long readTimeout = kDefaultReadTimeoutSeconds;

    // Worker side while the transfer runs.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char curlError[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;

    bool succeeded = false;
    long code = HttpResponse::kNoStatus;
    std::vector<char> data;
    std::string error;
};

struct HttpClient::Worker {
    Worker(HttpClient* client, std::weak_ptr<char> alive);
    ~Worker();
    void run();
    bool begin(Exchange& exchange);
    void finish(Exchange& exchange, CURLcode result);
    void closeTransfer(Exchange& exchange);
    void post(std::unique_ptr<Exchange> exchange);
    void stop();
    static size_t collectBody(char* data, size_t size, size_t count, void* user);

    HttpClient* const client;
    const std::weak_ptr<char> alive;
    Scheduler* const scheduler;
    CURLM* multi = nullptr;

    std::mutex mutex;
    std::vector<std::unique_ptr<Exchange>> queue; // waiting to start; after stop, left over
    bool stopping = false;
    std::thread thread;
};

size_t HttpClient::Worker::collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t length = size * count;
    const size_t room = HttpClient::kMaxBodyBytes - exchange->data.size();
    if (length > room) {
        exchange->data.insert(exchange->data.end(), data, data + room);
        exchange->tooLarge = true;
        return 0; // anything but `length` aborts the transfer
    }
    exchange->data.insert(exchange->data.end(), data, data + length);
    return length;
}

namespace {

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (result != CURLE_OK) {
            log("HttpClient: cannot start libcurl: %s", curl_easy_strerror(result));
        }
    });
}

} // namespace

HttpClient::Worker::Worker(HttpClient* client, std::weak_ptr<char> alive)
    : client(client), alive(std::move(alive)), scheduler(Director::getInstance()->getScheduler())
{
    initCurl();
    multi = curl_multi_init();
    if (multi == nullptr) {
        log("HttpClient: cannot create a transfer pool; every request will fail");
        return;
    }
    thread = std::thread([this] { run(); });
}

HttpClient::Worker::~Worker()
{
    stop();
    queue.clear(); // releases the requests that never went out, here on the main thread
    if (multi) {
        curl_multi_cleanup(multi);
    }
}

void HttpClient::Worker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    if (multi) {
        curl_multi_wakeup(multi);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void HttpClient::Worker::run()
{
    std::unordered_map<CURL*, std::unique_ptr<Exchange>> active;
    for (;;) {
        std::vector<std::unique_ptr<Exchange>> incoming;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                break;
            }
            incoming.swap(queue);
        }
        for (auto& exchange : incoming) {
            if (begin(*exchange)) {
                CURL* easy = exchange->easy;
                active.emplace(easy, std::move(exchange));
            } else {
                post(std::move(exchange));
            }
        }
        if (!active.empty()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                // The message dies with the handle: take what it says first.
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                auto it = active.find(easy);
                if (it == active.end()) {
                    continue;
                }
                std::unique_ptr<Exchange> exchange = std::move(it->second);
                active.erase(it);
                finish(*exchange, result);
                post(std::move(exchange));
            }
        }
        curl_multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr);
    }

    // Cancelled transfers go back to the queue, which the main thread empties after the join.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : active) {
        closeTransfer(*entry.second);
        queue.push_back(std::move(entry.second));
    }
}

bool HttpClient::Worker::begin(Exchange& exchange)
{
    if (!hasHttpScheme(exchange.url)) {
        exchange.error = "not an http or https address";
        return false;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        exchange.error = "cannot create a transfer";
        return false;
    }
    exchange.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, exchange.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, exchange.connectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, exchange.readTimeout);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, exchange.curlError);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    // Refuses an announced oversized body before any of it arrives.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    if (exchange.type == HttpRequest::Type::POST) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange.body.empty() ? "" : exchange.body.data());
    }
    for (const std::string& header : exchange.headers) {
        if (curl_slist* list = curl_slist_append(exchange.headerList, header.c_str())) {
            exchange.headerList = list;
        }
    }
    if (exchange.headerList) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange.headerList);
    }
    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        exchange.error = curl_multi_strerror(added);
        curl_easy_cleanup(easy);
        curl_slist_free_all(exchange.headerList);
        exchange.easy = nullptr;
        exchange.headerList = nullptr;
        return false;
    }
    return true;
}

void HttpClient::Worker::finish(Exchange& exchange, CURLcode result)
{
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.code = status > 0 ? status : HttpResponse::kNoStatus;
    if (exchange.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        exchange.error = "body larger than " + std::to_string(kMaxBodyBytes >> 20) + " MiB";
    } else if (result != CURLE_OK) {
        exchange.error = exchange.curlError[0] != '\0' ? exchange.curlError : curl_easy_strerror(result);
    } else if (status < 200 || status > 299) {
        exchange.error = "server answered " + std::to_string(status);
    } else {
        exchange.succeeded = true;
    }
    closeTransfer(exchange);
}

void HttpClient::Worker::closeTransfer(Exchange& exchange)
{
    curl_multi_remove_handle(multi, exchange.easy);
    curl_easy_cleanup(exchange.easy);
    curl_slist_free_all(exchange.headerList);
    exchange.easy = nullptr;
    exchange.headerList = nullptr;
}

void HttpClient::Worker::post(std::unique_ptr<Exchange> exchange)
{
    // Moved, not copied, all the way into the queue: once posted, only the main
    // thread holds the exchange, so its reference to the request dies there.
    std::shared_ptr<Exchange> shared(std::move(exchange));
    scheduler->performFunctionInMainThread([client = client, alive = alive, exchange = std::move(shared)]() {
        if (!alive.expired()) {
            client->deliver(*exchange);
        }
    });
}

HttpClient* HttpClient::getInstance()
{
    if (s_instance == nullptr) {
        s_instance = new HttpClient();
        // Constructed after curl_global_init set up the TLS library and its exit
        // handler, so at exit it runs first: the worker stops while the libraries it
        // uses still stand. The client itself is left to the process (its requests may
        // hold objects that are already gone).
        static struct ExitGuard {
            ~ExitGuard()
            {
                if (s_instance) {
                    s_instance->_worker->stop();
                }
            }
        } exitGuard;
        (void)exitGuard;
    }
    return s_instance;
}

void HttpClient::destroyInstance()
{
    HttpClient* client = s_instance;
    s_instance = nullptr;
    delete client;
}

HttpClient::HttpClient() : _alive(std::make_shared<char>(0))
{
    _worker = std::make_unique<Worker>(this, _alive);
}

HttpClient::~HttpClient()
{
    _alive.reset();
    _worker.reset();
}

void HttpClient::setTimeoutForConnect(int seconds)
{
    _connectTimeout = std::max(1, seconds);
}

void HttpClient::setTimeoutForRead(int seconds)
{
    _readTimeout = std::max(1, seconds);
}

void HttpClient::send(HttpRequest* request)
{
    if (request == nullptr) {
        log("HttpClient: send without a request ignored");
        return;
    }
    auto exchange = std::make_unique<Exchange>(request);
    exchange->type = request->getRequestType();
    exchange->url = request->getUrl();
    if (exchange->type == HttpRequest::Type::POST) {
        exchange->body.assign(request->getRequestData(),
                              request->getRequestData() + request->getRequestDataSize());
    }
    exchange->headers = request->getHeaders();
    exchange->connectTimeout = _connectTimeout;
    exchange->readTimeout = _readTimeout;

    if (_worker->multi == nullptr) {
        exchange->error = "no transfer pool";
        _worker->post(std::move(exchange));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _worker->queue.push_back(std::move(exchange));
    }
    curl_multi_wakeup(_worker->multi);
}

void HttpClient::deliver(Exchange& exchange)
{
    if (!exchange.succeeded) {
        log("HttpClient: %s %s failed: %s", methodName(exchange.type), exchange.url.c_str(),
            exchange.error.c_str());
    }
    auto* response = new HttpResponse(exchange.request);
    response->setSucceed(exchange.succeeded);
    response->setResponseCode(exchange.code);
    response->setResponseData(std::move(exchange.data));
    response->setErrorBuffer(exchange.error);
    // A copy: the callback may drop the last other reference to its request.
    const HttpRequest::ResponseCallback callback = exchange.request->getResponseCallback();
    if (callback) {
        callback(this, response);
    }
    response->release();
}

} // namespace engine
