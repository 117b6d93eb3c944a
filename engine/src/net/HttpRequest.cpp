/*
 * Keeps its own copy of the request body; a null pointer stores an empty body, whatever size is
 * given.
 */
#include "engine/net/HttpRequest.h"

namespace engine {

HttpRequest::~HttpRequest() = default;

void HttpRequest::setRequestData(const char* data, size_t size)
{
    if (data == nullptr) {
        size = 0;
    }
    _data.assign(data, data + size);
}

} // namespace engine
