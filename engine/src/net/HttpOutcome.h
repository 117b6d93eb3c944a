// What both backends of HttpClient keep of an exchange for its answer: the request
// (one reference, let go with the outcome on the main thread) and how it ended, which
// HttpClient::deliver hands to the request's callback.
#pragma once

#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

#include <string>
#include <vector>

namespace engine {

struct HttpClient::Outcome {
    explicit Outcome(HttpRequest* sent) : request(sent) { request->retain(); }
    ~Outcome() { request->release(); }
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;

    HttpRequest* request;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::string url;
    bool succeeded = false;
    long code = HttpResponse::kNoStatus;
    std::vector<char> data;
    std::string error;
};

inline const char* httpMethodName(HttpRequest::Type type)
{
    return type == HttpRequest::Type::POST ? "POST" : "GET";
}

} // namespace engine
