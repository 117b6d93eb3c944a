/*
 * Downloads http and https files on a worker thread and reports back through hooks run on the main
 * thread. A new task goes into a queue under the worker's mutex; the worker drives it through a
 * libcurl multi handle, writes the body to a temporary beside the destination and renames it into
 * place once the transfer has succeeded. Progress and outcomes travel back as functions posted to
 * the scheduler. These share the task and its counters with the worker, and do nothing once the
 * downloader is gone. Destruction therefore expires the liveness token first, then joins the
 * thread.
 */
#include "engine/Downloader.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"

#include <curl/curl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProtocols = "http,https";
constexpr long kMaxRedirects = 5;
// How long the worker sleeps when nothing happens; new tasks and shutdown wake it at
// once. While transfers run it looks for stalled ones this often.
constexpr int kIdleWaitMs = 1000;
constexpr int kStallCheckMs = 100;

bool hasHttpScheme(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::strlen(scheme);
        if (url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0) {
            return true;
        }
    }
    return false;
}

// A failure is logged once and not retried, since call_once counts the call as done either way.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (result != CURLE_OK) {
            log("Downloader: cannot start libcurl: %s", curl_easy_strerror(result));
        }
    });
}

} // namespace

// Shared by the worker, which counts, and the main thread, which reports. `posted`
// keeps at most one progress report per task waiting in the main thread's queue.
struct Downloader::Progress {
    std::atomic<int64_t> received{0};
    // -1 means the server announced no length; the progress hook receives it as is.
    std::atomic<int64_t> expected{-1};
    std::atomic<bool> posted{false};
    // Total at the last report, from which reportProgress works out the step and sees that nothing
    // is new.
    int64_t reported = 0; // main thread only
};

// How a task ended. On failure `code` is one of the DownloadTask error kinds and `internal` the
// detail behind it: a CURLcode, an HTTP status, an errno, or 0 for bad parameters.
struct Downloader::Outcome {
    bool ok = false;
    int code = 0;
    int internal = 0;
    std::string message;
};

// One task on the worker. Holds no engine object, so it may die on either thread.
struct Downloader::Transfer {
    std::shared_ptr<const DownloadTask> task;
    // Shared because a posted report can run after the worker has destroyed this transfer.
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    std::string tempPath;
    Worker* worker = nullptr;

    CURL* easy = nullptr;
    // libcurl writes here through the handle, so the buffer has to live as long as `easy` does.
    char curlError[CURL_ERROR_SIZE] = {};
    FILE* file = nullptr;
    bool created = false;       // the temporary exists on disk
    Clock::time_point lastData; // when the body last moved (or the transfer began)
    int64_t received = 0;
    bool refused = false; // the status was not 2xx when the body began
    int fileError = 0;    // errno of a failed write
};

struct Downloader::Worker {
    Worker(Downloader* owner, std::weak_ptr<char> alive, const DownloaderHints& hints);
    ~Worker();
    void run();
    bool begin(Transfer& transfer, Outcome& outcome);
    Outcome finish(Transfer& transfer, CURLcode result);
    void commit(Transfer& transfer, Outcome& outcome);
    void discard(Transfer& transfer);
    void closeTransfer(Transfer& transfer);
    void postProgress(const Transfer& transfer);
    void postEnd(const Transfer& transfer, Outcome outcome);
    void endStalled(std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active);
    void stop();
    static size_t writeBody(char* data, size_t size, size_t count, void* user);
    static std::vector<Worker*>& live();
    static void fail(Outcome& outcome, const std::string& what, int error);

    // The worker thread only passes this pointer along; posted functions use it on the main thread
    // after checking `alive`.
    Downloader* const owner;
    const std::weak_ptr<char> alive;
    const DownloaderHints hints;
    Scheduler* const scheduler;
    // Set before the thread starts and cleaned up after it is joined. While the thread runs, other
    // threads may only call curl_multi_wakeup on it, the one multi call libcurl allows from
    // outside.
    CURLM* multi = nullptr;

    // Guards `queue` and `stopping`; the transfers already taken from the queue belong to the
    // worker thread and need no lock.
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> queue;
    bool stopping = false;
    std::thread thread;
};

// Every running worker, so the end of the process can stop the ones never destroyed
// before the libraries they use go away. Main thread only.
std::vector<Downloader::Worker*>& Downloader::Worker::live()
{
    static std::vector<Worker*> workers;
    return workers;
}

Downloader::Worker::Worker(Downloader* owner, std::weak_ptr<char> alive, const DownloaderHints& hints)
    : owner(owner), alive(std::move(alive)), hints(hints), scheduler(Director::getInstance()->getScheduler())
{
    initCurl();
    // Constructed after curl_global_init set up the TLS library and its exit handler,
    // and after the list it reads, so at exit it runs before either goes away.
    std::vector<Worker*>& workers = live();
    static struct ExitGuard {
        ~ExitGuard()
        {
            for (Worker* worker : live()) {
                worker->stop();
            }
        }
    } exitGuard;
    (void)exitGuard;

    multi = curl_multi_init();
    if (multi == nullptr) {
        log("Downloader: cannot create a transfer pool; every task will fail");
        return;
    }
    // Reached only with a pool, so the list holds just workers that have a thread to stop.
    workers.push_back(this);
    thread = std::thread([this] { run(); });
}

Downloader::Worker::~Worker()
{
    stop();
    auto& workers = live();
    // Without this the exit guard would later call stop on a destroyed worker.
    workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
    if (multi) {
        curl_multi_cleanup(multi);
    }
}

// May run twice, from the exit guard and from the destructor: the second call finds the thread no
// longer joinable. It blocks until run finishes its current pass and sees `stopping`.
void Downloader::Worker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    if (multi) {
        // The flag is set before the wakeup, and a wakeup sent while nobody polls makes the next
        // poll return at once, so the request to stop cannot be slept through.
        curl_multi_wakeup(multi);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

// Each pass takes the new tasks, lets libcurl move data, settles what has finished, ends what has
// stalled, then sleeps until a socket, a wakeup or the timeout.
void Downloader::Worker::run()
{
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                break;
            }
            // Swapping keeps the lock short: begin runs without it, so the main thread can queue
            // more tasks meanwhile.
            incoming.swap(queue);
        }
        for (auto& transfer : incoming) {
            Outcome outcome;
            if (begin(*transfer, outcome)) {
                CURL* easy = transfer->easy;
                active.emplace(easy, std::move(transfer));
            } else {
                postEnd(*transfer, std::move(outcome));
            }
        }
        if (!active.empty()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                // The message dies with the handle: take what it says first.
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                auto it = active.find(easy);
                if (it == active.end()) {
                    continue;
                }
                std::unique_ptr<Transfer> transfer = std::move(it->second);
                active.erase(it);
                Outcome outcome = finish(*transfer, result);
                postEnd(*transfer, std::move(outcome));
            }
            // Comes after the finished transfers are settled, so one that completed in this pass
            // is not mistaken for a stalled one.
            endStalled(active);
        }
        curl_multi_poll(multi, nullptr, 0, active.empty() ? kIdleWaitMs : kStallCheckMs, nullptr);
    }
    // On shutdown the unfinished downloads lose their temporaries and no outcome is posted. The
    // handles must leave the pool here, before the destructor cleans it up.
    for (auto& entry : active) {
        discard(*entry.second);
        closeTransfer(*entry.second);
    }
}

// libcurl's own low-speed limit averages over several seconds, so a short burst
// hides a stall for long after it; this measures the silence itself.
void Downloader::Worker::endStalled(std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active)
{
    // A hint of 0 or less counts as 1 second; a limit of 0 would end each transfer at its first
    // check. With a limit of 5, a transfer whose last data came at 12.0 s is kept at 16.9 s and
    // ended by the first check from 17.0 s on.
    const auto limit = std::chrono::seconds(std::max(1, hints.stallTimeoutSeconds));
    const auto now = Clock::now();
    for (auto it = active.begin(); it != active.end();) {
        if (now - it->second->lastData < limit) {
            ++it;
            continue;
        }
        // Taken out of the map before the erase, which would otherwise destroy the transfer still
        // needed below.
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        it = active.erase(it);
        discard(*transfer);
        closeTransfer(*transfer);
        postEnd(*transfer, {false, DownloadTask::kErrorTransfer, CURLE_OPERATION_TIMEDOUT,
                            "no data for " + std::to_string(limit.count()) + " s"});
    }
}

// Checks the task and hands its transfer to the pool. On false, `outcome` says why and no handle
// is left open. Bad parameters surface here, on the worker, so the caller learns of them through
// the error hook and not from the returned task.
bool Downloader::Worker::begin(Transfer& transfer, Outcome& outcome)
{
    const DownloadTask& task = *transfer.task;
    if (!hasHttpScheme(task.requestURL)) {
        outcome = {false, DownloadTask::kErrorInvalidParams, 0, "not an http or https address"};
        return false;
    }
    if (task.storagePath.empty() || task.storagePath.back() == '/') {
        outcome = {false, DownloadTask::kErrorInvalidParams, 0, "no destination file name"};
        return false;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        outcome = {false, DownloadTask::kErrorTransfer, CURLE_FAILED_INIT, "cannot create a transfer"};
        return false;
    }
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, task.requestURL.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    // hasHttpScheme sees only the first address; this holds redirects to the same two protocols.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(std::max(1, hints.connectTimeoutSeconds)));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.curlError);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::writeBody);
    // libcurl keeps this address. It stays valid when the transfer moves into the active map,
    // since only the unique_ptr moves, not the object.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        outcome = {false, DownloadTask::kErrorTransfer, CURLE_FAILED_INIT, curl_multi_strerror(added)};
        closeTransfer(transfer);
        return false;
    }
    // The stall clock starts here, so time spent connecting or waiting for the first byte counts
    // as silence too.
    transfer.lastData = Clock::now();
    return true;
}

// Runs inside curl_multi_perform on the worker thread. The file is opened only when accepted data
// arrives, so a failed connection or a refused answer leaves nothing on disk.
size_t Downloader::Worker::writeBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.file == nullptr) {
        // The first bytes of the final answer: only a 2xx body is worth a file.
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            // The abort reaches finish as a plain write error; this flag lets it report the HTTP
            // status instead.
            transfer.refused = true;
            return 0; // anything but `length` aborts the transfer
        }
        curl_off_t expected = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        transfer.progress->expected.store(expected >= 0 ? expected : -1);
        transfer.file = std::fopen(transfer.tempPath.c_str(), "wb");
        if (transfer.file == nullptr) {
            transfer.fileError = errno;
            return 0;
        }
        transfer.created = true;
    }
    if (std::fwrite(data, 1, length, transfer.file) != length) {
        // Must not be 0, which finish reads as "no file error".
        transfer.fileError = errno != 0 ? errno : EIO;
        return 0;
    }
    transfer.received += static_cast<int64_t>(length);
    transfer.lastData = Clock::now();
    transfer.progress->received.store(transfer.received);
    // Posts only if no report is waiting. The count is stored first, so a report already queued
    // picks up these bytes when it runs.
    if (!transfer.progress->posted.exchange(true)) {
        transfer.worker->postProgress(transfer);
    }
    return length;
}

// The recorded causes are tested before `result`, because returning 0 from writeBody shows up
// there only as a write error. A 404 with a body arrives as `refused`; a 404 without one never
// reaches writeBody and is caught by the status check.
Downloader::Outcome Downloader::Worker::finish(Transfer& transfer, CURLcode result)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    Outcome outcome;
    if (transfer.fileError != 0) {
        fail(outcome, "cannot write " + transfer.tempPath, transfer.fileError);
    } else if (transfer.refused || (result == CURLE_OK && (status < 200 || status > 299))) {
        outcome = {false, DownloadTask::kErrorHttpStatus, static_cast<int>(status),
                   "server answered " + std::to_string(status)};
    } else if (result != CURLE_OK) {
        outcome = {false, DownloadTask::kErrorTransfer, static_cast<int>(result),
                   transfer.curlError[0] != '\0' ? transfer.curlError : curl_easy_strerror(result)};
    } else {
        commit(transfer, outcome);
    }
    if (!outcome.ok) {
        discard(transfer);
    }
    closeTransfer(transfer);
    return outcome;
}

void Downloader::Worker::commit(Transfer& transfer, Outcome& outcome)
{
    const std::string& destination = transfer.task->storagePath;
    if (transfer.file == nullptr) { // an empty body still makes a file
        transfer.file = std::fopen(transfer.tempPath.c_str(), "wb");
        if (transfer.file == nullptr) {
            fail(outcome, "cannot create " + transfer.tempPath, errno);
            return;
        }
        transfer.created = true;
    }
    // Cleared before closing, since the stream is gone even when fclose fails and discard must not
    // close it again.
    FILE* file = transfer.file;
    transfer.file = nullptr;
    // Buffered data may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(file) != 0) {
        fail(outcome, "cannot write " + transfer.tempPath, errno);
        return;
    }
    // Replaces an existing destination in one step, so a reader finds the old file or the complete
    // new one. If it fails, `created` is still set and discard removes the temporary.
    if (std::rename(transfer.tempPath.c_str(), destination.c_str()) != 0) {
        fail(outcome, "cannot rename " + transfer.tempPath + " to " + destination, errno);
        return;
    }
    transfer.created = false;
    outcome.ok = true;
}

void Downloader::Worker::fail(Outcome& outcome, const std::string& what, int error)
{
    outcome = {false, DownloadTask::kErrorFileOperation, error,
               what + ": " + std::error_code(error, std::generic_category()).message()};
}

// Touches only the temporary; a file already at the destination stays. Calling it again does
// nothing.
void Downloader::Worker::discard(Transfer& transfer)
{
    if (transfer.file) {
        std::fclose(transfer.file);
        transfer.file = nullptr;
    }
    if (transfer.created) {
        std::remove(transfer.tempPath.c_str());
        transfer.created = false;
    }
}

void Downloader::Worker::closeTransfer(Transfer& transfer)
{
    // The handle has to leave the pool before it is freed.
    if (transfer.easy) {
        curl_multi_remove_handle(multi, transfer.easy);
        curl_easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
    }
}

void Downloader::Worker::postProgress(const Transfer& transfer)
{
    scheduler->performFunctionInMainThread(
        [owner = owner, alive = alive, task = transfer.task, progress = transfer.progress]() {
            if (alive.expired()) {
                return;
            }
            // Cleared before the counters are read: bytes arriving from here on post a fresh
            // report. Cleared afterwards, bytes counted in between could go unreported until the
            // next chunk.
            progress->posted.store(false);
            reportProgress(owner, *task, *progress);
        });
}

// Captures the task, the counters and the outcome but not the transfer, which its owner destroys
// soon after this returns.
void Downloader::Worker::postEnd(const Transfer& transfer, Outcome outcome)
{
    scheduler->performFunctionInMainThread([owner = owner, alive = alive, task = transfer.task,
                                            progress = transfer.progress, outcome = std::move(outcome)]() {
        if (!alive.expired()) {
            reportEnd(owner, alive, *task, *progress, outcome);
        }
    });
}

Downloader::Downloader() : Downloader(DownloaderHints()) {}

Downloader::Downloader(const DownloaderHints& hints) : _alive(std::make_shared<char>(0))
{
    _worker = std::make_unique<Worker>(this, _alive, hints);
}

Downloader::~Downloader()
{
    // Functions still queued, or posted while the worker winds down, find the token expired and
    // call no hook. Tasks cut short this way end without a report.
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

    auto transfer = std::make_unique<Transfer>();
    transfer->task = task;
    transfer->worker = _worker.get();
    // For "/a/b.zip", process 1234 and serial 7 this gives "/a/b.zip.part-1234-7". The same
    // directory lets the rename work without copying, and the serial keeps two tasks for one
    // destination from sharing a temporary.
    transfer->tempPath = storagePath + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++serial);

    // No thread exists to take the task, so its failure is posted from here, along the path the
    // worker uses.
    if (_worker->multi == nullptr) {
        _worker->postEnd(*transfer,
                         {false, DownloadTask::kErrorTransfer, CURLE_FAILED_INIT, "no transfer pool"});
        return task;
    }
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _worker->queue.push_back(std::move(transfer));
    }
    curl_multi_wakeup(_worker->multi);
    return task;
}

// Merges what arrived since the last report: chunks of 4000 and 6000 bytes before the first one
// give a single call with step 10000 and total 10000. An empty body makes no call, as 0 equals
// `reported`.
void Downloader::reportProgress(Downloader* downloader, const DownloadTask& task, Progress& progress)
{
    const int64_t total = progress.received.load();
    const int64_t expected = progress.expected.load();
    if (total == progress.reported) {
        return;
    }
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
    // Bytes not yet reported stay so on failure; only success brings progress up to the final
    // total first.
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
    // The progress hook just called may have destroyed the downloader, so the pointer needs a new
    // check before its success hook is read.
    if (alive.expired()) {
        return;
    }
    const SuccessHook hook = downloader->onFileTaskSuccess;
    if (hook) {
        hook(task);
    }
}

} // namespace engine
