// What the browser-page backends of HttpClient and Downloader share: one transfer
// through emscripten's fetch API, started on the main thread and ended by the browser
// on the main thread as well (the page's event loop, between two frames). The hooks
// hand results to the director's function queue, so callers see them inside a later
// Director::mainLoop exactly as with the libcurl backend.
//
// A transfer owns itself from start() until its end hook has run; the fetch is closed
// right after. Main thread only.
#pragma once

#include <emscripten/fetch.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// True for an address that starts with http:// or https:// and has more after it.
bool isHttpAddress(const std::string& url);

struct FetchResult {
    bool transferred = false; // an answer arrived (of any status)
    long status = 0;          // the HTTP status, 0 when none arrived
    std::vector<char> body;
    std::string error; // the browser's reason when nothing arrived
};

class FetchTransfer {
public:
    using ProgressHook = std::function<void(int64_t received, int64_t expected)>;
    using EndHook = std::function<void(FetchResult result)>;

    struct Params {
        std::string method = "GET";
        std::string url;
        std::vector<char> body;
        std::vector<std::string> headers; // whole lines, "Name: value"
        int timeoutSeconds = 0;           // the whole exchange; 0: none
    };

    // Starts the transfer; `onEnd` runs once, from the browser's event loop.
    static void start(Params params, ProgressHook onProgress, EndHook onEnd);

private:
    FetchTransfer() = default;
    static void succeeded(emscripten_fetch_t* fetch);
    static void failed(emscripten_fetch_t* fetch);
    static void progressed(emscripten_fetch_t* fetch);
    void end(emscripten_fetch_t* fetch);

    Params _params;
    std::vector<std::string> _headerStrings; // names and values, kept alive for the fetch
    std::vector<const char*> _headerPointers;
    ProgressHook _onProgress;
    EndHook _onEnd;
};

} // namespace engine
