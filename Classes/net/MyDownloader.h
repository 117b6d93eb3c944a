// Downloads one zip archive with the engine's file downloader into `storagePath`
// and unpacks it there on a detached worker thread (minizip), then tells its
// delegate on the main thread: onProgress while the file arrives, then onSuccess, or
// onError with the stage that failed. The archive is deleted after unpacking.
//
// Unpacking never writes outside `storagePath`: an entry whose name begins with "/",
// has a ".." component, runs through a symbolic link or is longer than the name
// buffer is skipped with a log line, and the entries after it are still unpacked.
// Every path is opened level by level from the storage folder's descriptor with
// O_NOFOLLOW, so a folder swapped for a link while the files are written lets nothing
// out either. Names are normalised first ("./a" and "a//b" are "a" and "a/b"); a later
// entry for the same file wins, as in archive order. Entries named like the archive
// itself or like the settings store (and its -wal, -shm, -journal files) are skipped
// with a log line too. Folders are made 0755, narrowed by the umask.
// Entries are written by several threads when the archive is large. An entry that
// cannot be read completely (a read error, a CRC error, fewer or more bytes than its
// header says), whose file or directory cannot be created, or an unpacking that would
// write more than 64 MiB in all ends the unpacking with UNCOMPRESS_FAILED; the files
// written so far stay (a folder that cannot be made still lets the files named before
// it be written).
//
// Ownership: the creator owns it; the delegate is not owned and may be null. The
// destructor cancels a transfer in flight and waits for an unpacking that has begun;
// no notification arrives after it. Main thread only, but for the worker.
#pragma once

#include "engine/net/Downloader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class MyDownloaderDelegate;

class MyDownloader {
public:
    enum ErrorCode {
        DOWNLOAD_FAILED = 1,   // the engine downloader reported an error
        UNCOMPRESS_FAILED = 2, // the archive could not be opened, its directory read or an entry written
        CREATE_DIRECTORY_FAILED = 3, // storagePath could not be created, so nothing was fetched
    };

    // Folders made for the archive and its contents: never writable by others; the
    // process's umask narrows it further (0755 with the usual 022).
    static constexpr unsigned kFolderMode = 0755;

    // Shared by every instance; each constructor clears both.
    static std::atomic<bool> isPause;    // a pause was requested
    static std::atomic<bool> isCompress; // unpacking has started

    // The engine downloader's limits for a bundle: the whole transfer within
    // HttpClient::kBundleTotalTimeoutSeconds, no more than HttpClient::kBundleMaxBytes.
    static engine::DownloaderHints bundleLimits();

    // Past a limit of `limits` the download ends in onError(DOWNLOAD_FAILED).
    MyDownloader(const std::string& url, const std::string& storagePath,
                 const engine::DownloaderHints& limits = bundleLimits());
    ~MyDownloader();
    MyDownloader(const MyDownloader&) = delete;
    MyDownloader& operator=(const MyDownloader&) = delete;

    void setDelegate(MyDownloaderDelegate* newDelegate) { delegate = newDelegate; }

    // Creates storagePath and fetches `url` into storagePath + the last part of `url`.
    void download();
    // The worker's body: unpacks the downloaded file and posts the outcome to the main thread.
    void downloadAndUncompress();
    // Unpacks storagePath + fileName into storagePath and deletes it; false when the
    // archive cannot be opened, its directory read or an entry written.
    bool uncompress(const std::string& fileName);
    // Creates the directory (and missing parents) with permissions kFolderMode, less
    // the process's umask; true when it was created or already existed.
    static bool createDirectory(const std::string& path);
    // Cancels a transfer that has not reached its unpacking; returns isPause.
    bool pause();

    // The percent a progress notification reports: received x 100 / expected in
    // 32-bit floats; -1 when the expected size is unknown (0 or less).
    static int progressPercent(int64_t received, int64_t expected);

private:
    struct Unpacking;

    // The last part of `url`, where the archive lands.
    std::string fileName() const;
    void postToDelegate(bool succeeded);

    std::unique_ptr<engine::Downloader> downloader;
    std::string url;
    std::string storagePath;                  // ends with "/"
    std::thread worker;                       // detached once started
    MyDownloaderDelegate* delegate = nullptr; // not owned

    // Functions posted to the main thread hold a weak reference; it dies with this object.
    std::shared_ptr<char> _alive;
    std::shared_ptr<Unpacking> _unpacking;
};
