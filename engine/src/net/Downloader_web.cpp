// Downloader in a browser page: each task is one fetch of the browser's into memory,
// written to the temporary beside its destination (the page's file system) and renamed
// onto it once the whole 2xx body is there. The hooks run from the director's function
// queue, as with the libcurl backend.
//
// The browser gives a page no stall measure and no early look at an announced size: a
// transfer is bounded by the time limit on the whole (or else the stall time, taken as
// one), and the size cap is checked on the progress reports and at the end.
#include "engine/net/Downloader.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/timing/Scheduler.h"
#include "net/FetchTransfer_web.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace engine {

// An empty definition that completes the type for the downloader's owning pointer; no worker is
// created here.
class CurlMultiWorker {};

// Plain integers are enough because the browser's callbacks and the queued functions both run on
// the main thread.
struct Downloader::Progress {
    int64_t received = 0;
    int64_t expected = -1;
    int64_t reported = 0;
};

// Here internal carries the HTTP status or an errno value, and 0 for transfer errors, as there is
// no libcurl result to pass on.
struct Downloader::Outcome {
    bool ok = false;
    int code = 0;
    int internal = 0;
    std::string message;
};

Downloader::Downloader() : Downloader(DownloaderHints()) {}

Downloader::Downloader(const DownloaderHints& hints) : _hints(hints), _alive(std::make_shared<char>(0)) {}

Downloader::~Downloader()
{
    // A fetch already running is not stopped. Its callbacks use only what they captured, and the
    // functions they queue find the mark expired and call no hook.
    _alive.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier)
{
    static unsigned long serial = 0;
    auto task = std::make_shared<DownloadTask>();
    task->identifier = identifier;
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    // The serial alone keeps tasks for the same destination apart: the third task of the page for
    // "a.zip" writes to "a.zip.part-3".
    const std::string tempPath = storagePath + ".part-" + std::to_string(++serial);
    auto progress = std::make_shared<Progress>();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    const std::weak_ptr<char> alive = _alive;
    // Every ending goes through this, even one found before the fetch starts, so the caller has
    // the returned task before its hook runs. The captured pointer is used only after the mark has
    // been checked.
    auto end = [this, alive, scheduler, task, progress](Outcome outcome) {
        scheduler->performFunctionInMainThread([this, alive, task, progress, outcome = std::move(outcome)]() {
            if (!alive.expired()) {
                reportEnd(this, alive, *task, *progress, outcome);
            }
        });
    };

    if (!isHttpAddress(srcUrl)) {
        end({false, DownloadTask::kErrorInvalidParams, 0, "not an http or https address"});
        return task;
    }
    if (storagePath.empty() || storagePath.back() == '/') {
        end({false, DownloadTask::kErrorInvalidParams, 0, "no destination file name"});
        return task;
    }

    // Writes the body to the temporary and renames it onto the destination; the
    // temporary never outlives a failure.
    auto store = [](const std::vector<char>& body, const std::string& tempPath,
                    const std::string& destination) {
        auto failure = [](const std::string& what, int error) {
            return Outcome{false, DownloadTask::kErrorFileOperation, error,
                           what + ": " + std::error_code(error, std::generic_category()).message()};
        };
        // Errors are returned as an Outcome rather than reported, which leaves the single call of
        // end to the caller.
        FILE* file = std::fopen(tempPath.c_str(), "wb");
        if (file == nullptr) {
            return failure("cannot create " + tempPath, errno);
        }
        const bool written = body.empty() || std::fwrite(body.data(), 1, body.size(), file) == body.size();
        // Read before fclose can change errno, and used only when the write fell short; EIO stands
        // in when no reason was set.
        const int writeError = errno != 0 ? errno : EIO;
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its own result matters too, since buffered bytes may be written only then.
        if (std::fclose(file) != 0 || !written) {
            std::remove(tempPath.c_str());
            return failure("cannot write " + tempPath, written ? errno : writeError);
        }
        if (std::rename(tempPath.c_str(), destination.c_str()) != 0) {
            // Saved first because remove may overwrite errno.
            const int error = errno;
            std::remove(tempPath.c_str());
            return failure("cannot rename " + tempPath + " to " + destination, error);
        }
        return Outcome{true, 0, 0, ""};
    };

    FetchTransfer::Params params;
    params.url = srcUrl;
    // With no total limit and a stall limit of 20, a fetch still delivering data after 20 seconds
    // is ended all the same.
    params.timeoutSeconds =
        _hints.totalTimeoutSeconds > 0 ? _hints.totalTimeoutSeconds : _hints.stallTimeoutSeconds;
    // Copied so that the end callback need not read the hints of a downloader that may be gone.
    const int64_t maxBytes = _hints.maxBytes;
    auto onProgress = [this, alive, scheduler, task, progress](int64_t received, int64_t expected) {
        progress->received = received;
        progress->expected = expected;
        // Each browser event queues a function, but all of them read the shared counters. If 1000
        // and then 3000 bytes arrive before the queue runs, the first reports a step of 3000 and
        // the second finds nothing new.
        scheduler->performFunctionInMainThread([this, alive, task, progress]() {
            if (!alive.expired()) {
                reportProgress(this, *task, *progress);
            }
        });
    };
    FetchTransfer::start(std::move(params), std::move(onProgress),
                         [end, store, progress, tempPath, storagePath, maxBytes](FetchResult result) {
                             // A missing answer is sorted out first, since its status of 0 would
                             // otherwise be reported as an HTTP error.
                             if (!result.transferred) {
                                 end({false, DownloadTask::kErrorTransfer, 0, result.error});
                             } else if (result.status < 200 || result.status > 299) {
                                 end({false, DownloadTask::kErrorHttpStatus, static_cast<int>(result.status),
                                      "server answered " + std::to_string(result.status)});
                             } else if (maxBytes > 0 && static_cast<int64_t>(result.body.size()) > maxBytes) {
                                 end({false, DownloadTask::kErrorTransfer, 0,
                                      "more than " + std::to_string(maxBytes) + " bytes"});
                             } else {
                                 // Set to the full size so that reportEnd can report what the
                                 // progress events left out. A body of exactly maxBytes gets this
                                 // far; one byte more does not.
                                 progress->received = static_cast<int64_t>(result.body.size());
                                 // The file is stored before the end is queued, so it is in place
                                 // when the success hook runs.
                                 end(store(result.body, tempPath, storagePath));
                             }
                         });
    return task;
}

void Downloader::reportProgress(Downloader* downloader, const DownloadTask& task, Progress& progress)
{
    if (progress.received == progress.reported) {
        return;
    }
    const int64_t step = progress.received - progress.reported;
    progress.reported = progress.received;
    // The hook is copied because it may destroy the downloader, and the function object with it.
    const ProgressHook hook = downloader->onTaskProgress;
    if (hook) {
        hook(task, step, progress.received, progress.expected);
    }
}

// On success the remaining progress is reported before the end, so a hook that adds up the steps
// has the whole size by then. On failure the remainder is left out.
void Downloader::reportEnd(Downloader* downloader, const std::weak_ptr<char>& alive, const DownloadTask& task,
                           Progress& progress, const Outcome& outcome)
{
    if (!outcome.ok) {
        log("Downloader: %s -> %s failed: %s", task.requestURL.c_str(), task.storagePath.c_str(),
            outcome.message.c_str());
        const ErrorHook hook = downloader->onTaskError;
        if (hook) {
            hook(task, outcome.code, outcome.internal, outcome.message);
        }
        return;
    }
    reportProgress(downloader, task, progress);
    // That progress hook may have destroyed the downloader, so its success hook must not be read
    // before this check.
    if (alive.expired()) {
        return;
    }
    const SuccessHook hook = downloader->onFileTaskSuccess;
    if (hook) {
        hook(task);
    }
}

} // namespace engine
