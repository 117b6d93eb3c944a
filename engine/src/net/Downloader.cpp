/*
 * Downloads a task's body over http or https on a worker thread into a temporary file, and renames
 * that onto the destination only once a whole 2xx answer has been written. createDownloadFileTask
 * builds a Transfer for the CurlMultiWorker, which drives it from begin through writeBody to
 * finish or stalled; the Outcome left behind is then sent by postEnd. Reports cross to the main
 * thread as functions queued on the scheduler, and the user's hooks run there. Those functions
 * hold their own references to the task and its Progress, and check _alive first because the
 * downloader may be gone by then.
 */
#include "engine/net/Downloader.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/timing/Scheduler.h"
#include "net/CurlMultiWorker.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// While transfers run, the worker looks for stalled ones this often.
constexpr int kStallCheckMs = 100;

} // namespace

// Shared by the worker, which counts, and the main thread, which reports. `posted`
// keeps at most one progress report per task waiting in the main thread's queue.
struct Downloader::Progress {
    std::atomic<int64_t> received{0};
    // Stays -1 while the size is unknown, which is also what the progress hook is given then.
    std::atomic<int64_t> expected{-1};
    std::atomic<bool> posted{false};
    int64_t reported = 0; // main thread only
};

// How a task ended. What internal holds depends on code: a libcurl result for a transfer error,
// the HTTP status for a status error, an errno value for a file error.
struct Downloader::Outcome {
    bool ok = false;
    int code = 0;
    int internal = 0;
    std::string message;
};

// One task on the worker. Holds no engine object, so it may die on either thread.
struct Downloader::Transfer final : CurlMultiWorker::Job {
    // Runs in createDownloadFileTask, so the scheduler is looked up there and the worker only uses
    // the stored pointer. The limits are copied, so the worker never has to read the downloader.
    Transfer(Downloader* from, std::weak_ptr<char> fromAlive, const DownloaderHints& limits,
             std::shared_ptr<const DownloadTask> job, std::string partPath)
        : owner(from), alive(std::move(fromAlive)), scheduler(Director::getInstance()->getScheduler()),
          hints(limits), task(std::move(job)), tempPath(std::move(partPath))
    {
    }

    CURL* begin() override;
    void refused(const char* why) override
    {
        outcome = {false, DownloadTask::kErrorTransfer, CURLE_FAILED_INIT, why};
    }
    void finish(CURL*, CURLcode result) override;
    bool stalled() override;
    void cancel() override { discard(); }

    void commit();
    void discard();
    void fail(const std::string& what, int error);
    void postProgress() const;
    void postEnd();
    static size_t writeBody(char* data, size_t size, size_t count, void* user);

    // Only carried into the queued functions; the worker must not dereference it, as the main
    // thread may be destroying the downloader meanwhile.
    Downloader* const owner;
    const std::weak_ptr<char> alive;
    Scheduler* const scheduler;
    const DownloaderHints hints;
    const std::shared_ptr<const DownloadTask> task;
    const std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    const std::string tempPath;
    Outcome outcome; // once the transfer has ended

    CURL* easy = nullptr;
    char curlError[CURL_ERROR_SIZE] = {};
    FILE* file = nullptr;
    bool created = false;       // the temporary exists on disk
    Clock::time_point lastData; // when the body last moved (or the transfer began)
    int64_t received = 0;
    bool badStatus = false; // the status was not 2xx when the body began
    bool tooLarge = false;  // the body was announced or grew beyond hints.maxBytes
    int fileError = 0;      // errno of a failed write
};

CURL* Downloader::Transfer::begin()
{
    if (!hasHttpScheme(task->requestURL)) {
        outcome = {false, DownloadTask::kErrorInvalidParams, 0, "not an http or https address"};
        return nullptr;
    }
    if (task->storagePath.empty() || task->storagePath.back() == '/') {
        outcome = {false, DownloadTask::kErrorInvalidParams, 0, "no destination file name"};
        return nullptr;
    }
    // The handle keeps the addresses of curlError and of this object, so a Transfer must stay
    // where it is until the handle is closed. The timeout is at least 1 because libcurl reads 0 as
    // its own default.
    easy = newHttpTransfer(task->requestURL, std::max(1, hints.connectTimeoutSeconds), curlError, &writeBody,
                           this);
    if (easy == nullptr) {
        refused("cannot create a transfer");
        return nullptr;
    }
    if (hints.totalTimeoutSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(hints.totalTimeoutSeconds));
    }
    if (hints.maxBytes > 0) {
        // libcurl refuses an announced size beyond it before the body; writeBody
        // counts what arrives without an announcement.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(hints.maxBytes));
    }
    // The silence is measured from here, so waiting for the connection and the first byte counts
    // towards the stall limit too.
    lastData = Clock::now();
    return easy;
}

// Returning less than length makes libcurl fail with a general write error. Each early exit
// therefore sets a flag or fileError first, from which finish recovers the real reason.
size_t Downloader::Transfer::writeBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.file == nullptr) {
        // The first bytes of the final answer: only a 2xx body is worth a file.
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            transfer.badStatus = true;
            return 0; // anything but `length` aborts the transfer
        }
        // Without an announced length this stays negative, so the cap check below passes and the
        // running count has to enforce the limit.
        curl_off_t expected = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (transfer.hints.maxBytes > 0 && expected > transfer.hints.maxBytes) {
            transfer.tooLarge = true;
            return 0;
        }
        transfer.progress->expected.store(expected >= 0 ? expected : -1);
        transfer.file = std::fopen(transfer.tempPath.c_str(), "wb");
        if (transfer.file == nullptr) {
            transfer.fileError = errno;
            return 0;
        }
        transfer.created = true;
    }
    // Checked before writing, so the file never grows past the cap: with a cap of 1000 and 900
    // bytes received, a block of 200 is refused whole, while one of 100 still fits.
    if (transfer.hints.maxBytes > 0 &&
        transfer.received + static_cast<int64_t>(length) > transfer.hints.maxBytes) {
        transfer.tooLarge = true;
        return 0;
    }
    if (std::fwrite(data, 1, length, transfer.file) != length) {
        transfer.fileError = errno != 0 ? errno : EIO;
        return 0;
    }
    transfer.received += static_cast<int64_t>(length);
    transfer.lastData = Clock::now();
    transfer.progress->received.store(transfer.received);
    // The exchange returns the old value, so only the block that turns the flag from false to true
    // queues a report. Later blocks just raise the count, which that report reads when it runs.
    if (!transfer.progress->posted.exchange(true)) {
        transfer.postProgress();
    }
    return length;
}

// The order of the tests matters: a full disk, a passed cap and a bad status all reach libcurl as
// an aborted write, so the transfer's own flags come before the general result. The status is
// tested again for CURLE_OK because an answer without a body, such as an empty 404, never calls
// writeBody.
void Downloader::Transfer::finish(CURL*, CURLcode result)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (fileError != 0) {
        fail("cannot write " + tempPath, fileError);
    } else if (tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        outcome = {false, DownloadTask::kErrorTransfer, CURLE_FILESIZE_EXCEEDED,
                   "more than " + std::to_string(hints.maxBytes) + " bytes"};
    } else if (result == CURLE_OPERATION_TIMEDOUT && hints.totalTimeoutSeconds > 0) {
        outcome = {false, DownloadTask::kErrorTransfer, CURLE_OPERATION_TIMEDOUT,
                   "not done within " + std::to_string(hints.totalTimeoutSeconds) + " s"};
    } else if (badStatus || (result == CURLE_OK && (status < 200 || status > 299))) {
        outcome = {false, DownloadTask::kErrorHttpStatus, static_cast<int>(status),
                   "server answered " + std::to_string(status)};
    } else if (const std::string refused = refusedRedirect(easy, result); !refused.empty()) {
        // One code for the refusal, however libcurl was built.
        outcome = {false, DownloadTask::kErrorTransfer, CURLE_UNSUPPORTED_PROTOCOL, refused};
    } else if (result != CURLE_OK) {
        outcome = {false, DownloadTask::kErrorTransfer, static_cast<int>(result),
                   curlError[0] != '\0' ? curlError : curl_easy_strerror(result)};
    } else {
        commit();
    }
    // Covers a failure inside commit as well, since fail leaves ok false.
    if (!outcome.ok) {
        discard();
    }
}

// libcurl's own low-speed limit averages over several seconds, so a short burst
// hides a stall for long after it; this measures the silence itself.
bool Downloader::Transfer::stalled()
{
    // A hint of 0 or less counts as 1 second. With a limit of 30, silence of 29.9 s goes on and 30
    // s ends the transfer.
    const auto limit = std::chrono::seconds(std::max(1, hints.stallTimeoutSeconds));
    if (Clock::now() - lastData < limit) {
        return false;
    }
    discard();
    outcome = {false, DownloadTask::kErrorTransfer, CURLE_OPERATION_TIMEDOUT,
               "no data for " + std::to_string(limit.count()) + " s"};
    return true;
}

// Turns the finished temporary into the destination. On a failure it only fills in the outcome;
// finish then removes the temporary.
void Downloader::Transfer::commit()
{
    const std::string& destination = task->storagePath;
    if (file == nullptr) { // an empty body still makes a file
        file = std::fopen(tempPath.c_str(), "wb");
        if (file == nullptr) {
            fail("cannot create " + tempPath, errno);
            return;
        }
        created = true;
    }
    FILE* written = file;
    // Cleared before closing because fclose ends the stream even when it fails, and discard would
    // otherwise close it a second time.
    file = nullptr;
    // Buffered bytes may reach the disk only now, so a full disk can show up here after every
    // fwrite succeeded.
    if (std::fclose(written) != 0) {
        fail("cannot write " + tempPath, errno);
        return;
    }
    if (std::rename(tempPath.c_str(), destination.c_str()) != 0) {
        fail("cannot rename " + tempPath + " to " + destination, errno);
        return;
    }
    // The temporary's name no longer exists after the rename, so discard has nothing to remove.
    created = false;
    outcome.ok = true;
}

void Downloader::Transfer::fail(const std::string& what, int error)
{
    outcome = {false, DownloadTask::kErrorFileOperation, error,
               what + ": " + std::error_code(error, std::generic_category()).message()};
}

// Closes and removes whatever exists so far. Both marks are cleared, so a repeated call does
// nothing.
void Downloader::Transfer::discard()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (created) {
        std::remove(tempPath.c_str());
        created = false;
    }
}

void Downloader::Transfer::postProgress() const
{
    scheduler->performFunctionInMainThread(
        [owner = owner, alive = alive, task = task, progress = progress]() {
            if (alive.expired()) {
                return;
            }
            // Cleared before the counters are read: a block arriving after the read then queues a
            // new report. Clearing it afterwards could leave that block's bytes unreported until
            // the next one.
            progress->posted.store(false);
            reportProgress(owner, *task, *progress);
        });
}

// Called by the worker's end hook just before the job is destroyed, so the queued function takes
// the outcome with it and shares the rest.
void Downloader::Transfer::postEnd()
{
    scheduler->performFunctionInMainThread(
        [owner = owner, alive = alive, task = task, progress = progress, outcome = std::move(outcome)]() {
            if (!alive.expired()) {
                reportEnd(owner, alive, *task, *progress, outcome);
            }
        });
}

Downloader::Downloader() : Downloader(DownloaderHints()) {}

Downloader::Downloader(const DownloaderHints& hints) : _hints(hints), _alive(std::make_shared<char>(0))
{
    // The cast holds because createDownloadFileTask adds nothing but Transfers. Without a pool the
    // jobs are refused inside add, yet their errors still go through the queue and reach the hook
    // later.
    _worker = std::make_unique<CurlMultiWorker>(
        "Downloader",
        [](std::unique_ptr<CurlMultiWorker::Job> job) { static_cast<Transfer&>(*job).postEnd(); },
        kStallCheckMs);
    if (!_worker->ready()) {
        log("Downloader: cannot create a transfer pool; every task will fail");
    }
}

Downloader::~Downloader()
{
    // Expiring the mark first silences every report already queued. Destroying the worker then
    // cancels what is left, which removes the temporaries.
    _alive.reset();
    _worker.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier)
{
    static std::atomic<unsigned long> serial{0};
    auto task = std::make_shared<DownloadTask>();
    task->identifier = identifier;
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    // The temporary sits beside the destination, so the rename stays within one directory. The
    // process id and serial keep two tasks for the same path apart, as in "a.zip.part-4242-7".
    std::string tempPath = storagePath + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    _worker->add(std::make_unique<Transfer>(this, _alive, _hints, task, std::move(tempPath)));
    return task;
}

void Downloader::reportProgress(Downloader* downloader, const DownloadTask& task, Progress& progress)
{
    const int64_t total = progress.received.load();
    const int64_t expected = progress.expected.load();
    // Nothing new since the last report, as when the end follows it directly or the body was
    // empty.
    if (total == progress.reported) {
        return;
    }
    // With 1024 bytes reported and 4096 received, the hook gets a step of 3072 and a total of
    // 4096.
    const int64_t step = total - progress.reported;
    progress.reported = total;
    // A copy: the hook may destroy the downloader, and with it this function object.
    const ProgressHook hook = downloader->onTaskProgress;
    if (hook) {
        hook(task, step, total, expected);
    }
}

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
    // Normally the last progress report already ran; this covers one dropped from the queue.
    reportProgress(downloader, task, progress);
    // The progress hook just called may have destroyed the downloader. The reference itself stays
    // valid because it belongs to the queued function.
    if (alive.expired()) {
        return;
    }
    const SuccessHook hook = downloader->onFileTaskSuccess;
    if (hook) {
        hook(task);
    }
}

} // namespace engine
