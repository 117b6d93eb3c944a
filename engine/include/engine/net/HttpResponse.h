// The answer to one HttpRequest, handed to its callback on the main thread. It
// retains its request. Succeeded means the transfer completed and the server
// answered with a 2xx status; everything else (no connection, a time-out, a status
// outside 2xx, a body over the client's size limit, an unusable address) is a
// failure with a reason in the error buffer. Ref counted, main thread only.
#pragma once

#include "engine/base/Ref.h"

#include <string>
#include <vector>

namespace engine {

class HttpRequest;

class HttpResponse : public Ref {
public:
    // The response code when no HTTP status line arrived.
    static constexpr long kNoStatus = -1;

    explicit HttpResponse(HttpRequest* request);

    HttpRequest* getHttpRequest() const { return _request; }
    bool isSucceed() const { return _succeeded; }
    // The final HTTP status (after redirects), or kNoStatus.
    long getResponseCode() const { return _code; }
    // The body as received; for a body over the size limit, the part kept before the cut.
    std::vector<char>* getResponseData() { return &_data; }
    // Why the exchange failed, empty on success; never null.
    const char* getErrorBuffer() const { return _error.c_str(); }

    // Filled in by the client before the callback runs.
    void setSucceed(bool succeeded) { _succeeded = succeeded; }
    void setResponseCode(long code) { _code = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }
    void setErrorBuffer(const std::string& error) { _error = error; }

protected:
    ~HttpResponse() override;

private:
    HttpRequest* _request; // retained
    bool _succeeded = false;
    long _code = kNoStatus;
    std::vector<char> _data;
    std::string _error;
};

} // namespace engine
