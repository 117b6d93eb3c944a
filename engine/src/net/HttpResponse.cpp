/*
 * Holds one reference to its request for as long as it lives; null is accepted.
 */
#include "engine/net/HttpResponse.h"

#include "engine/net/HttpRequest.h"

namespace engine {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request)
{
    if (_request) {
        _request->retain();
    }
}

HttpResponse::~HttpResponse()
{
    if (_request) {
        _request->release();
    }
}

} // namespace engine
