/*
 * Runs one HTTP exchange through emscripten's fetch API and hands the answer to a hook as a
 * FetchResult. start allocates a FetchTransfer that keeps the request's data alive and travels as
 * the fetch's userData. The browser's callbacks find it there: progressed passes on byte counts,
 * while success and error both lead to end, which collects the answer, closes the fetch and
 * deletes the object before calling the end hook.
 */
#include "net/FetchTransfer_web.h"

#include "engine/base/Log.h"

#include <cstring>
#include <utility>

namespace engine {
namespace {

std::string trimmed(const std::string& text)
{
    // For " text/html " the first kept index is 1 and the last 9, giving 9 characters. Blank text
    // has to return early, as substr throws on npos.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool isHttpAddress(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::strlen(scheme);
        if (url.size() > length && url.compare(0, length, scheme) == 0) {
            return true;
        }
    }
    return false;
}

void FetchTransfer::start(Params params, ProgressHook onProgress, EndHook onEnd)
{
    auto* transfer = new FetchTransfer();
    transfer->_params = std::move(params);
    transfer->_onProgress = std::move(onProgress);
    transfer->_onEnd = std::move(onEnd);
    for (const std::string& line : transfer->_params.headers) {
        // Splits at the first colon only, so a value may contain more of them. A line without one
        // is skipped whole, which keeps names and values in pairs.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        transfer->_headerStrings.push_back(trimmed(line.substr(0, colon)));
        transfer->_headerStrings.push_back(trimmed(line.substr(colon + 1)));
    }
    // Pointers are taken only after the last string is stored, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (const std::string& part : transfer->_headerStrings) {
        transfer->_headerPointers.push_back(part.c_str());
    }
    // The fetch API finds the end of the header list by this null.
    transfer->_headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    // The attributes were zeroed by the init call, so leaving out the last byte keeps the method
    // terminated.
    std::strncpy(attr.requestMethod, transfer->_params.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.userData = transfer;
    attr.onsuccess = &FetchTransfer::succeeded;
    attr.onerror = &FetchTransfer::failed;
    attr.onprogress = &FetchTransfer::progressed;
    // Seconds become milliseconds, 30 giving 30000; 0 stays 0 and sets no limit.
    attr.timeoutMSecs = static_cast<unsigned long>(transfer->_params.timeoutSeconds) * 1000;
    attr.requestHeaders = transfer->_headerPointers.data();
    if (transfer->_params.method == "POST") {
        attr.requestData = transfer->_params.body.empty() ? "" : transfer->_params.body.data();
        attr.requestDataSize = transfer->_params.body.size();
    }
    // Without a fetch no callback will come, so the end hook runs here, before start returns.
    if (emscripten_fetch(&attr, transfer->_params.url.c_str()) == nullptr) {
        FetchResult result;
        result.error = "the browser refused the request";
        EndHook hook = std::move(transfer->_onEnd);
        delete transfer;
        hook(std::move(result));
    }
}

void FetchTransfer::progressed(emscripten_fetch_t* fetch)
{
    auto* transfer = static_cast<FetchTransfer*>(fetch->userData);
    if (transfer->_onProgress) {
        // The offset of this piece plus its length is the count so far: 8192 and 4096 give 12288.
        const int64_t received = static_cast<int64_t>(fetch->dataOffset + fetch->numBytes);
        const int64_t expected = fetch->totalBytes > 0 ? static_cast<int64_t>(fetch->totalBytes) : -1;
        transfer->_onProgress(received, expected);
    }
}

// The browser calls success for a 2xx answer and error for everything else, an
// answer of another status included; the status tells them apart.
void FetchTransfer::succeeded(emscripten_fetch_t* fetch)
{
    static_cast<FetchTransfer*>(fetch->userData)->end(fetch);
}

void FetchTransfer::failed(emscripten_fetch_t* fetch)
{
    static_cast<FetchTransfer*>(fetch->userData)->end(fetch);
}

void FetchTransfer::end(emscripten_fetch_t* fetch)
{
    FetchResult result;
    result.status = fetch->status;
    result.transferred = fetch->status != 0;
    if (fetch->data != nullptr && fetch->numBytes > 0) {
        // Copied out because closing the fetch frees its data.
        result.body.assign(fetch->data, fetch->data + fetch->numBytes);
    }
    if (!result.transferred) {
        // The browser hides why a request failed from the page; its text is often empty.
        result.error =
            fetch->statusText[0] != '\0' ? fetch->statusText : "no answer (network or cross-origin error)";
    }
    // Moved to a local first: the hook has to outlive the object deleted below, and no member may
    // be touched after that.
    EndHook hook = std::move(_onEnd);
    emscripten_fetch_close(fetch);
    delete this;
    hook(std::move(result));
}

} // namespace engine
