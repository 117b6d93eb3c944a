#include "engine/net/HttpClient.h"

#include "engine/base/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/runtime/Director.h"
#include "engine/timing/Scheduler.h"
#include "net/CurlMultiWorker.h"
#include "net/HttpOutcome.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace engine {
// One request on its way: a copy of what to send, the transfer while it runs, and
// the outcome. It owns one reference to the request, so it must be destroyed on the
// main thread: the worker only ever hands it on (to the main thread's queue, or back
// to its own queue when stopping), never destroys it.
struct HttpClient::Exchange final : CurlMultiWorker::Job, HttpClient::Outcome {
    explicit Exchange(HttpRequest* sent) : Outcome(sent) {}
    ~Exchange() override { curl_slist_free_all(headerList); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    CURL* begin() override;
    void refused(const char* why) override { error = why; }
    void finish(CURL* easy, CURLcode result) override;
    static size_t collectBody(char* data, size_t size, size_t count, void* user);

    std::vector<char> body;
    std::vector<std::string> headers;
    long connectTimeout = kDefaultConnectTimeoutSeconds;
    long readTimeout = kDefaultReadTimeoutSeconds;

    // Worker side while the transfer runs.
    curl_slist* headerList = nullptr;
    char curlError[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
};

size_t HttpClient::Exchange::collectBody(char* data, size_t size, size_t count, void* user)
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

CURL* HttpClient::Exchange::begin()
{
    if (!hasHttpScheme(url)) {
        error = "not an http or https address";
        return nullptr;
    }
    CURL* easy = newHttpTransfer(url, connectTimeout, curlError, &collectBody, this);
    if (easy == nullptr) {
        error = "cannot create a transfer";
        return nullptr;
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, readTimeout);
    // Refuses an announced oversized body before any of it arrives.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    if (type == HttpRequest::Type::POST) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    }
    for (const std::string& header : headers) {
        if (curl_slist* list = curl_slist_append(headerList, header.c_str())) {
            headerList = list;
        }
    }
    if (headerList) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    }
    return easy;
}

void HttpClient::Exchange::finish(CURL* easy, CURLcode result)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    code = status > 0 ? status : HttpResponse::kNoStatus;
    if (tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = "body larger than " + std::to_string(kMaxBodyBytes >> 20) + " MiB";
    } else if (const std::string refused = refusedRedirect(easy, result); !refused.empty()) {
        error = refused;
    } else if (result != CURLE_OK) {
        error = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
    } else if (status < 200 || status > 299) {
        error = "server answered " + std::to_string(status);
    } else {
        succeeded = true;
    }
}

HttpClient::HttpClient() : _alive(std::make_shared<char>(0))
{
    auto post = [client = this, alive = std::weak_ptr<char>(_alive),
                 scheduler =
                     Director::getInstance()->getScheduler()](std::unique_ptr<CurlMultiWorker::Job> job) {
        // Moved, not copied, all the way into the queue: once posted, only the main
        // thread holds the exchange, so its reference to the request dies there.
        std::shared_ptr<CurlMultiWorker::Job> exchange(std::move(job));
        scheduler->performFunctionInMainThread([client, alive, exchange = std::move(exchange)]() {
            if (!alive.expired()) {
                client->deliver(static_cast<Exchange&>(*exchange));
            }
        });
    };
    _worker = std::make_unique<CurlMultiWorker>("HttpClient", std::move(post));
    if (!_worker->ready()) {
        log("HttpClient: cannot create a transfer pool; every request will fail");
    }
}

HttpClient::~HttpClient()
{
    _alive.reset();
    _worker.reset();
}

void HttpClient::send(HttpRequest* request)
{
    if (request == nullptr) {
        log("HttpClient: send without a request ignored");
        return;
    }
    observeSend(*request);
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
    _worker->add(std::move(exchange));
}

} // namespace engine
