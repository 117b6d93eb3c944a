/*
 * Fetches an archive and hands it to a detached worker for unpacking, with the outcome reported to
 * the delegate through the engine's scheduler. A run goes from download() to the downloader's
 * success callback, then to downloadAndUncompress() on the worker and postToDelegate() back to the
 * main thread. Two shared objects guard lifetimes: functions posted to the scheduler test _alive
 * before touching the object, and the destructor waits on _unpacking until no worker is running.
 * pause() drops the downloader, so a later download() on the same object fetches nothing.
 */
#include "net/MyDownloader.h"

#include "net/MyDownloaderDelegate.h"

#include "engine/base/Log.h"
#include "engine/net/Downloader.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/Director.h"
#include "engine/timing/Scheduler.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>

using engine::DownloadTask;

std::atomic<bool> MyDownloader::isPause{false};
std::atomic<bool> MyDownloader::isCompress{false};

// How many workers run; the destructor waits for them, so a worker may use the object.
struct MyDownloader::Unpacking {
    // Guards running; the worker lowers the count under it before notifying, so the destructor
    // cannot miss the wake-up.
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

engine::DownloaderHints MyDownloader::bundleLimits()
{
    engine::DownloaderHints limits;
    limits.totalTimeoutSeconds = engine::HttpClient::kBundleTotalTimeoutSeconds;
    limits.maxBytes = engine::HttpClient::kBundleMaxBytes;
    return limits;
}

MyDownloader::MyDownloader(const std::string& packageUrl, const std::string& folder,
                           const engine::DownloaderHints& limits)
    : downloader(std::make_unique<engine::Downloader>(limits)), url(packageUrl), storagePath(folder),
      _alive(std::make_shared<char>(0)), _unpacking(std::make_shared<Unpacking>())
{
    // Paths are built by plain concatenation, so "a/b" becomes "a/b/". The empty test comes first
    // because back() needs a character.
    if (this->storagePath.empty() || this->storagePath.back() != '/') {
        this->storagePath += '/';
    }
    isPause = false;
    isCompress = false;
}

MyDownloader::~MyDownloader()
{
    {
        std::unique_lock<std::mutex> lock(_unpacking->mutex);
        _unpacking->ended.wait(lock, [this] { return _unpacking->running == 0; });
    }
    // From here on, whatever the worker or the downloader posted finds this object gone.
    _alive.reset();
    // The callbacks capture this, so the downloader goes while the members they use still exist.
    downloader.reset();
}

std::string MyDownloader::fileName() const
{
    // "a/b.zip" gives "b.zip"; a url ending in "/" gives an empty name, which download() refuses.
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

int MyDownloader::progressPercent(int64_t received, int64_t expected)
{
    if (expected <= 0) {
        return -1;
    }
    // The product is formed in floats, so large byte counts cannot overflow an integer; 2 of 3
    // bytes gives 66.67, cut to 66.
    const float percent = static_cast<float>(received) * 100.0f / static_cast<float>(expected);
    // More than announced cannot be more than done; the clamp also keeps the cast defined.
    return percent >= 100.0f ? 100 : static_cast<int>(percent);
}

void MyDownloader::postToDelegate(bool succeeded)
{
    std::weak_ptr<char> alive = _alive;
    const int code = succeeded ? 0 : UNCOMPRESS_FAILED;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([this, alive, code] {
        // The expiry test must come first, since reading delegate already goes through this.
        if (alive.expired() || !delegate) {
            return;
        }
        // 0 is free to mean success because the ErrorCode values start at 1.
        if (code == 0) {
            delegate->onSuccess();
        } else {
            delegate->onError(static_cast<ErrorCode>(code));
        }
    });
}

void MyDownloader::download()
{
    std::weak_ptr<char> alive = _alive;
    auto reportLater = [this, alive](ErrorCode code) {
        engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([this, alive, code] {
            if (!alive.expired() && delegate) {
                delegate->onError(code);
            }
        });
    };
    if (!createDirectory(storagePath)) {
        engine::log("can not create directory %s", storagePath.c_str());
        reportLater(CREATE_DIRECTORY_FAILED);
        return;
    }
    if (!downloader) {
        engine::log("MyDownloader: %s was paused; nothing is fetched", url.c_str());
        return;
    }
    const std::string name = fileName();
    // With any of these names the target would be the storage folder or its parent, not a file in
    // it.
    if (name.empty() || name == "." || name == "..") {
        engine::log("MyDownloader: %s names no file to store; nothing is fetched", url.c_str());
        reportLater(DOWNLOAD_FAILED);
        return;
    }

    // All three callbacks are set before the task is created, so no event can find one missing.
    downloader->onTaskProgress = [this](const DownloadTask&, int64_t, int64_t totalReceived,
                                        int64_t totalExpected) {
        const int percent = progressPercent(totalReceived, totalExpected);
        if (delegate && percent >= 0) {
            delegate->onProgress(percent);
        }
    };
    downloader->onFileTaskSuccess = [this](const DownloadTask&) {
        {
            // Counted before the thread exists; otherwise the destructor could see 0 while a
            // worker is just starting.
            std::lock_guard<std::mutex> lock(_unpacking->mutex);
            ++_unpacking->running;
        }
        // The worker's own reference keeps the mutex and condition variable valid for its final
        // unlock, when the destructor may already have finished.
        std::shared_ptr<Unpacking> unpacking = _unpacking;
        try {
            worker = std::thread([this, unpacking] {
                downloadAndUncompress();
                std::lock_guard<std::mutex> lock(unpacking->mutex);
                --unpacking->running;
                unpacking->ended.notify_all();
            });
            // Destroying or reassigning a joinable std::thread ends the process, so the member is
            // detached at once.
            worker.detach();
        } catch (const std::system_error& error) {
            {
                // No worker will lower the count, and the destructor would wait forever.
                std::lock_guard<std::mutex> lock(unpacking->mutex);
                --unpacking->running;
            }
            engine::log("MyDownloader: no thread to unpack %s: %s", url.c_str(), error.what());
            postToDelegate(false);
        }
    };
    downloader->onTaskError = [this](const DownloadTask&, int, int, const std::string&) {
        if (delegate) {
            delegate->onError(DOWNLOAD_FAILED);
        }
    };
    downloader->createDownloadFileTask(url, storagePath + name, "");
}

void MyDownloader::downloadAndUncompress()
{
    postToDelegate(uncompress(fileName()));
}

bool MyDownloader::pause()
{
    if (isCompress) {
        return isPause;
    }
    isPause = true;
    downloader.reset();
    return isPause;
}

bool MyDownloader::createDirectory(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // The umask narrows kFolderMode further; nothing is made writable by others.
    size_t end = 0;
    // For "/a/b/" the levels are "/a", "/a/b" and "/a/b/"; the last ends in "/" and is skipped.
    // Searching from end + 1 passes over a leading "/".
    while (end != std::string::npos) {
        end = path.find('/', end + 1);
        const std::string level = path.substr(0, end);
        if (level.empty() || level.back() == '/') {
            continue;
        }
        if (::mkdir(level.c_str(), kFolderMode) == 0) {
            continue;
        }
        struct stat info;
        // EEXIST is also set when a plain file has the name, so stat must confirm a directory.
        // errno is tested first, before stat can change it.
        if (errno != EEXIST || ::stat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
    }
    return true;
}
