// Downloads files over http and https on one worker thread (libcurl) and reports
// through three hooks, each called on the main thread inside a later
// Director::mainLoop. A file is written beside its destination under a temporary
// name (destination + ".part-<unique>") and renamed onto the destination only when
// the whole body arrived with a 2xx status; on any failure the temporary is removed,
// so the destination never holds a partial file (an older file there is kept).
//
// Progress is reported at most once per frame and task, with the bytes since the
// last report, the total so far and the expected total (the Content-Length, or -1
// when the server sent none); the last report before success always carries the
// final total. Failures are logged once, naming the address and the destination.
// The hints bound a transfer: a connect time-out, a stall time-out, and optionally a
// time limit on the whole and a size cap (an announced size beyond it fails before
// the body, a body growing beyond it fails there), each an onTaskError.
//
// Owned by its creator; destroying it cancels every transfer, removes their
// temporaries, and no hook runs afterwards. A hook may destroy the downloader. Main
// thread only; the worker touches no engine object but the main thread's queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class CurlMultiWorker;

struct DownloadTask {
    // Error codes of onTaskError; the internal code says more.
    static constexpr int kErrorInvalidParams = -1; // internal 0: the address or destination is unusable
    static constexpr int kErrorFileOperation = -2; // internal: errno of the failed file operation
    static constexpr int kErrorTransfer = -3;      // internal: libcurl's CURLcode
    static constexpr int kErrorHttpStatus = -4;    // internal: the HTTP status (or 0 when none arrived)

    std::string identifier;
    std::string requestURL;
    std::string storagePath;
};

struct DownloaderHints {
    int connectTimeoutSeconds = 30;
    // A transfer that receives nothing for this long fails.
    int stallTimeoutSeconds = 60;
    // A transfer still running this long after it began fails; 0: no limit on the whole.
    int totalTimeoutSeconds = 0;
    // A body announced or grown beyond this many bytes fails without being kept; 0: no cap.
    int64_t maxBytes = 0;
};

class Downloader {
public:
    using ProgressHook = std::function<void(const DownloadTask& task, int64_t bytesReceived,
                                            int64_t totalBytesReceived, int64_t totalBytesExpected)>;
    using SuccessHook = std::function<void(const DownloadTask& task)>;
    using ErrorHook = std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                                         const std::string& errorStr)>;

    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts fetching srcUrl into the file storagePath (its directory must exist). Bad
    // arguments are reported through onTaskError like any other failure.
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");

    ProgressHook onTaskProgress;
    SuccessHook onFileTaskSuccess;
    ErrorHook onTaskError;

private:
    struct Progress;
    struct Outcome;
    struct Transfer;

    static void reportProgress(Downloader* downloader, const DownloadTask& task, Progress& progress);
    static void reportEnd(Downloader* downloader, const std::weak_ptr<char>& alive, const DownloadTask& task,
                          Progress& progress, const Outcome& outcome);

    const DownloaderHints _hints;
    // Functions posted to the main thread hold a weak reference; it dies with the downloader.
    std::shared_ptr<char> _alive;
    std::unique_ptr<CurlMultiWorker> _worker;
};

} // namespace engine
