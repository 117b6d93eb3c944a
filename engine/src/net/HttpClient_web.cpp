// HttpClient in a browser page: each request is one fetch of the browser's, whose end
// the page's event loop reports on the main thread; the answer is then queued for the
// next frame as the libcurl backend queues it from its worker.
#include "engine/net/HttpClient.h"

#include "engine/base/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/runtime/Director.h"
#include "engine/timing/Scheduler.h"
#include "net/FetchTransfer_web.h"
#include "net/HttpOutcome.h"

#include <algorithm>
#include <string>
#include <utility>

namespace engine {

// The libcurl backend's worker; the browser needs none, so the client's member stays empty.
class CurlMultiWorker {};

// The browser keeps the transfer; the client keeps only what every backend keeps.
struct HttpClient::Exchange : HttpClient::Outcome {
    using Outcome::Outcome;
};

HttpClient::HttpClient() : _alive(std::make_shared<char>(0)) {}

HttpClient::~HttpClient()
{
    _alive.reset();
}

void HttpClient::send(HttpRequest* request)
{
    if (request == nullptr) {
        log("HttpClient: send without a request ignored");
        return;
    }
    observeSend(*request);
    auto exchange = std::make_shared<Exchange>(request);
    exchange->type = request->getRequestType();
    exchange->url = request->getUrl();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    auto post = [client = this, alive = std::weak_ptr<char>(_alive), scheduler, exchange]() {
        scheduler->performFunctionInMainThread([client, alive, exchange]() {
            if (!alive.expired()) {
                client->deliver(*exchange);
            }
        });
    };
    if (!isHttpAddress(exchange->url)) {
        exchange->error = "not an http or https address";
        post();
        return;
    }
    FetchTransfer::Params params;
    params.method = httpMethodName(exchange->type);
    params.url = exchange->url;
    if (exchange->type == HttpRequest::Type::POST) {
        params.body.assign(request->getRequestData(),
                           request->getRequestData() + request->getRequestDataSize());
    }
    params.headers = request->getHeaders();
    // The browser offers one time limit for the whole exchange; the connection is part of it.
    params.timeoutSeconds = _readTimeout;
    FetchTransfer::start(std::move(params), nullptr, [exchange, post](FetchResult result) {
        exchange->code = result.transferred ? result.status : HttpResponse::kNoStatus;
        if (!result.transferred) {
            exchange->error = result.error;
        } else if (result.body.size() > kMaxBodyBytes) {
            result.body.resize(kMaxBodyBytes);
            exchange->error = "body larger than " + std::to_string(kMaxBodyBytes >> 20) + " MiB";
        } else if (result.status < 200 || result.status > 299) {
            exchange->error = "server answered " + std::to_string(result.status);
        } else {
            exchange->succeeded = true;
        }
        exchange->data = std::move(result.body);
        post();
    });
}

} // namespace engine
