// One HTTP exchange as the caller describes it: method, address, body, headers, a
// free tag, and the function that hears the answer. The caller fills it in and hands
// it to HttpClient::send, which retains it until its callback has run (or until the
// answer is dropped because the client or the director went away). The client copies
// what it sends at the moment of send, so later changes affect only later sends.
// Ref counted, main thread only.
#pragma once

#include "engine/base/Ref.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };
    // Called on the main thread with the client and the answer; the response is
    // released after the call, so retain it to keep it.
    using ResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;

    HttpRequest() = default;

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    // Only http:// and https:// addresses are fetched; anything else fails in the callback.
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // The body of a POST, copied; a GET sends none.
    void setRequestData(const char* data, size_t size);
    // Never null; the body is not zero-terminated.
    const char* getRequestData() const { return _data.empty() ? "" : _data.data(); }
    size_t getRequestDataSize() const { return _data.size(); }

    // Whole header lines, "Name: value".
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // May be empty: the answer is then dropped unseen (fire-and-forget requests).
    void setResponseCallback(ResponseCallback callback) { _callback = std::move(callback); }
    const ResponseCallback& getResponseCallback() const { return _callback; }

protected:
    ~HttpRequest() override;

private:
    Type _type = Type::GET;
    std::string _url;
    std::vector<char> _data;
    std::vector<std::string> _headers;
    std::string _tag;
    ResponseCallback _callback;
};

} // namespace engine
