// What the two backends of HttpClient (libcurl, and a browser page's fetch) have in
// common: the one instance, the send observer, the time-outs and the delivery of an
// answer.
#include "engine/net/HttpClient.h"

#include "engine/base/Log.h"
#include "net/HttpOutcome.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

HttpClient* s_instance = nullptr;
HttpClient::SendObserver s_sendObserver;

} // namespace

HttpClient* HttpClient::getInstance()
{
    // The client is left to the process at exit (its requests may hold objects that
    // are already gone); the libcurl backend's worker stops there by itself.
    if (s_instance == nullptr) {
        s_instance = new HttpClient();
    }
    return s_instance;
}

void HttpClient::destroyInstance()
{
    HttpClient* client = s_instance;
    s_instance = nullptr;
    delete client;
}

void HttpClient::setSendObserver(SendObserver observer)
{
    s_sendObserver = std::move(observer);
}

void HttpClient::observeSend(HttpRequest& request)
{
    if (s_sendObserver) {
        s_sendObserver(request);
    }
}

void HttpClient::setTimeoutForConnect(int seconds)
{
    _connectTimeout = std::max(1, seconds);
}

void HttpClient::setTimeoutForRead(int seconds)
{
    _readTimeout = std::max(1, seconds);
}

void HttpClient::deliver(Outcome& outcome)
{
    if (!outcome.succeeded) {
        log("HttpClient: %s %s failed: %s", httpMethodName(outcome.type), outcome.url.c_str(),
            outcome.error.c_str());
    }
    auto* response = new HttpResponse(outcome.request);
    response->setSucceed(outcome.succeeded);
    response->setResponseCode(outcome.code);
    response->setResponseData(std::move(outcome.data));
    response->setErrorBuffer(outcome.error);
    // A copy: the callback may drop the last other reference to its request.
    const HttpRequest::ResponseCallback callback = outcome.request->getResponseCallback();
    if (callback) {
        callback(this, response);
    }
    response->release();
}

} // namespace engine
