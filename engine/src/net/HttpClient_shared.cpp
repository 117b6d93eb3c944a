// What the two backends of HttpClient (libcurl, and a browser page's fetch) have in
// common: the one instance, the send observer and the time-outs.
#include "engine/net/HttpClient.h"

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

} // namespace engine
