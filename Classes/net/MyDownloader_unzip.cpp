// The unpacking half of MyDownloader: it runs on the worker thread and touches no
// engine object but the log and the thread-safe file helpers.
#include "net/MyDownloader.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/store/UserDefault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kNameBufferSize = 512;
constexpr unsigned kCopyBufferSize = 8192;
// Below this much data per thread, starting threads costs more than it saves.
constexpr uint64_t kBytesPerThread = uint64_t{4} << 20;
constexpr unsigned kMaxThreads = 8;
// All one unpacking may write: a certificate bundle is a few hundred KiB, and deflate
// lets a small archive claim a thousand times its size.
constexpr uint64_t kMaxUnpackedBytes = uint64_t{64} << 20;
// The bundle unpacks into the writable folder, beside the settings store: an entry of
// one of these names there would overwrite the store.
constexpr const char* kStoreCompanions[] = {"", "-wal", "-shm", "-journal"};

struct FileEntry {
    std::string name; // as the archive spells it, for the log
    std::string path; // normalised, relative to storagePath
    unz64_file_pos position;
    uint64_t size; // uncompressed, as the entry's header says
};

std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A name that could reach outside the storage directory, however it is resolved.
bool isUnsafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/') {
        return true;
    }
    for (const std::string& part : componentsOf(name)) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

// The name as the file system will take it: "." components and repeated "/" dropped
// ("./big.bin" and "a//b" are "big.bin" and "a/b"), without a trailing "/". Every
// decision is made on this form, so two spellings cannot pass for two files.
std::string normalised(const std::string& name)
{
    std::string path;
    for (const std::string& part : componentsOf(name)) {
        if (!part.empty() && part != ".") {
            path += (path.empty() ? "" : "/") + part;
        }
    }
    return path;
}

void closeUnlessRoot(int fd, int root)
{
    if (fd >= 0 && fd != root) {
        ::close(fd);
    }
}

enum class Opened { kReady, kUnsafe, kFailed };

// Opens the folder made of the first `levels` parts below the storage folder `root`,
// level by level relative to the one before with O_NOFOLLOW, making the missing ones
// (outer first, logged when `logMade`): a symbolic link at any level, even one swapped
// in a moment ago, is refused, so nothing is written outside `root`. On kReady `folder`
// is open (it may be `root` itself); on kFailed `failedAt` names the level.
Opened openFolder(int root, const std::string& storagePath, const std::vector<std::string>& parts,
                  size_t levels, bool logMade, int& folder, std::string& failedAt)
{
    folder = root;
    std::string path = storagePath;
    for (size_t i = 0; i < levels; ++i) {
        path += (i ? "/" : "") + parts[i];
        const bool made = ::mkdirat(folder, parts[i].c_str(), MyDownloader::kFolderMode) == 0;
        const int madeError = made ? 0 : errno;
        const int next = ::openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        struct stat info;
        const bool isLink = next < 0 &&
                            ::fstatat(folder, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(info.st_mode);
        closeUnlessRoot(folder, root);
        folder = next;
        if (next < 0) {
            failedAt = path;
            return isLink || openError == ELOOP ? Opened::kUnsafe : Opened::kFailed;
        }
        if (!made && madeError != EEXIST) {
            ::close(next);
            folder = -1;
            failedAt = path;
            return Opened::kFailed;
        }
        if (made && logMade) {
            engine::log("create directory %s", path.c_str());
        }
    }
    return Opened::kReady;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void logSkipped(const std::string& name, const std::string& storagePath)
{
    engine::log("skipping entry %s: it could be written outside %s", name.c_str(), storagePath.c_str());
}

// What the threads of one unpacking share.
struct Unpack {
    int root;                // the storage folder, opened once
    std::string storagePath; // for the log
    std::atomic<uint64_t> written{0};
    std::atomic<bool> capReported{false};
};

// Writes one entry to its path; false, with a log line, when any part of it fails. An
// entry whose way turned into a symbolic link since the name pass is skipped.
bool extract(unzFile archive, Unpack& unpack, const FileEntry& entry)
{
    const std::vector<std::string> parts = componentsOf(entry.path);
    int folder = -1;
    std::string failedAt;
    const Opened opened =
        openFolder(unpack.root, unpack.storagePath, parts, parts.size() - 1, true, folder, failedAt);
    if (opened == Opened::kUnsafe) {
        logSkipped(entry.name, unpack.storagePath);
        return true;
    }
    if (opened == Opened::kFailed) {
        engine::log("can not create directory %s", failedAt.c_str());
        return false;
    }
    unz64_file_pos position = entry.position;
    if (unzGoToFilePos64(archive, &position) != UNZ_OK || unzOpenCurrentFile(archive) != UNZ_OK) {
        engine::log("can not open file %s", entry.name.c_str());
        closeUnlessRoot(folder, unpack.root);
        return false;
    }
    const std::string path = unpack.storagePath + entry.path;
    const int fd =
        ::openat(folder, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int openError = errno;
    closeUnlessRoot(folder, unpack.root);
    if (fd < 0) {
        unzCloseCurrentFile(archive);
        if (openError == ELOOP) {
            logSkipped(entry.name, unpack.storagePath);
            return true;
        }
        engine::log("can not open destination file %s", path.c_str());
        return false;
    }
    char buffer[kCopyBufferSize];
    uint64_t written = 0;
    bool ok = true;
    for (;;) {
        const int read = unzReadCurrentFile(archive, buffer, kCopyBufferSize);
        if (read == 0) {
            break;
        }
        if (read < 0) {
            engine::log("can not read zip file %s, error code is %d", entry.name.c_str(), read);
            ok = false;
            break;
        }
        const auto bytes = static_cast<uint64_t>(read);
        if (written + bytes > entry.size) {
            engine::log("can not read zip file %s: more than the %llu bytes its header declares",
                        entry.name.c_str(), static_cast<unsigned long long>(entry.size));
            ok = false;
            break;
        }
        // Counted before the write, so that all threads together stay under the cap.
        if (unpack.written.fetch_add(bytes) + bytes > kMaxUnpackedBytes) {
            // Every thread runs into the cap at about the same time; one line says it.
            if (!unpack.capReported.exchange(true)) {
                engine::log("can not unpack %s: the archive would write more than %llu bytes",
                            entry.name.c_str(), static_cast<unsigned long long>(kMaxUnpackedBytes));
            }
            ok = false;
            break;
        }
        if (!writeAll(fd, buffer, static_cast<size_t>(read))) {
            engine::log("can not write destination file %s: %s", path.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        written += bytes;
    }
    if (::close(fd) != 0 && ok) {
        engine::log("can not write destination file %s: %s", path.c_str(), std::strerror(errno));
        ok = false;
    }
    // Closing the entry checks the CRC once the whole entry was read.
    const int closed = unzCloseCurrentFile(archive);
    if (ok && closed != UNZ_OK) {
        engine::log("can not read zip file %s, error code is %d", entry.name.c_str(), closed);
        ok = false;
    }
    // A stream that ends early is never CRC-checked; its length gives it away.
    if (ok && written != entry.size) {
        engine::log("can not read zip file %s: %llu of %llu bytes", entry.name.c_str(),
                    static_cast<unsigned long long>(written), static_cast<unsigned long long>(entry.size));
        ok = false;
    }
    return ok;
}

// Threads enough for the data, which the headers may overstate: deflate expands at
// most 1032 times, so a small archive stays on one thread whatever it claims.
unsigned threadCount(const std::vector<FileEntry>& files, uint64_t archiveBytes)
{
    constexpr uint64_t kMaxExpansion = 1032;
    uint64_t bytes = 0;
    for (const FileEntry& entry : files) {
        bytes += std::min<uint64_t>(entry.size, kBytesPerThread * kMaxThreads);
    }
    bytes = std::min(bytes, archiveBytes * kMaxExpansion);
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t wanted = std::max<uint64_t>(1, bytes / kBytesPerThread);
    return static_cast<unsigned>(std::min<uint64_t>({wanted, hardware, kMaxThreads, files.size()}));
}

// Writes every file, spread over threads that each read the archive through their
// own handle; the first failure stops them all from starting another entry.
bool extractAll(unzFile archive, const std::string& zip, Unpack& unpack, const std::vector<FileEntry>& files,
                uint64_t archiveBytes)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](unzFile handle) {
        while (!failed) {
            const size_t index = next++;
            if (index >= files.size()) {
                return;
            }
            if (!extract(handle, unpack, files[index])) {
                failed = true;
            }
        }
    };

    std::vector<std::thread> helpers;
    const unsigned count = threadCount(files, archiveBytes);
    for (unsigned i = 1; i < count; ++i) {
        unzFile handle = unzOpen64(zip.c_str());
        if (!handle) {
            break;
        }
        try {
            helpers.emplace_back([&work, handle] {
                work(handle);
                unzClose(handle);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the ones already running share the work.
            unzClose(handle);
            break;
        }
    }
    work(archive);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return !failed;
}

} // namespace

bool MyDownloader::uncompress(const std::string& fileName)
{
    isCompress = true;
    const std::string zip = storagePath + fileName;
    engine::FileUtils* files = engine::FileUtils::getInstance();

    unzFile archive = unzOpen64(zip.c_str());
    if (!archive) {
        engine::log("can not open downloaded zip file %s", zip.c_str());
        files->removeFile(zip);
        return false;
    }
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) {
        engine::log("can not read file global info of %s", zip.c_str());
        unzClose(archive);
        files->removeFile(zip);
        return false;
    }

    const int root = ::open(storagePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        engine::log("can not open directory %s: %s", storagePath.c_str(), std::strerror(errno));
        unzClose(archive);
        files->removeFile(zip);
        return false;
    }
    Unpack unpack{root, storagePath};

    // First the names, in archive order: unsafe ones are dropped and every directory
    // is made, outer first. A stop (a folder that cannot be made, an unreadable entry)
    // still lets the files named before it be written: those stay, and the result is false.
    engine::log("start uncompressing");
    bool ok = true;
    std::vector<FileEntry> entries;
    std::unordered_map<std::string, size_t> byPath;
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info;
        char nameBuffer[kNameBufferSize + 1];
        if (unzGetCurrentFileInfo64(archive, &info, nameBuffer, kNameBufferSize, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            engine::log("can not read file info");
            ok = false;
            break;
        }
        const size_t stored = std::min<uint64_t>(info.size_filename, kNameBufferSize);
        nameBuffer[stored] = '\0';
        const std::string name(nameBuffer, stored);
        // A cut or NUL-bearing name is not the entry's name: it could mean another file.
        const bool whole = info.size_filename <= kNameBufferSize && name.find('\0') == std::string::npos;
        const bool isDirectory = !name.empty() && name.back() == '/';
        const std::string path = whole ? normalised(name) : std::string();
        bool overwrites = path == fileName;
        for (const char* suffix : kStoreCompanions) {
            overwrites = overwrites || path == std::string(engine::UserDefault::kFileName) + suffix;
        }

        Opened prepared = Opened::kUnsafe;
        int folder = -1;
        std::string failedAt;
        if (!whole || isUnsafeName(name)) {
            logSkipped(name, storagePath);
        } else if (overwrites) {
            engine::log("skipping entry %s: it would overwrite the archive or the settings store",
                        name.c_str());
        } else if (!path.empty()) {
            const std::vector<std::string> parts = componentsOf(path);
            prepared = openFolder(root, storagePath, parts, isDirectory ? parts.size() : parts.size() - 1,
                                  !isDirectory, folder, failedAt);
            struct stat existing;
            if (prepared == Opened::kReady && !isDirectory &&
                ::fstatat(folder, parts.back().c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(existing.st_mode)) {
                prepared = Opened::kUnsafe;
            }
            closeUnlessRoot(folder, root);
            if (prepared == Opened::kUnsafe) {
                logSkipped(name, storagePath);
            }
        }
        if (prepared == Opened::kFailed) {
            engine::log("can not create directory %s", (isDirectory ? storagePath + name : failedAt).c_str());
            ok = false;
            break;
        }
        if (prepared == Opened::kReady && !isDirectory) {
            FileEntry entry{name, path, {}, info.uncompressed_size};
            unzGetFilePos64(archive, &entry.position);
            // A later entry for the same file replaces the earlier, as writing in order would.
            const auto [found, added] = byPath.emplace(entry.path, entries.size());
            if (added) {
                entries.push_back(std::move(entry));
            } else {
                entries[found->second] = std::move(entry);
            }
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            engine::log("can not read next file");
            ok = false;
            break;
        }
    }

    struct stat archiveInfo;
    const uint64_t archiveBytes = ::stat(zip.c_str(), &archiveInfo) == 0 ? archiveInfo.st_size : 0;
    const bool written = extractAll(archive, zip, unpack, entries, archiveBytes);
    ::close(root);
    unzClose(archive);
    files->removeFile(zip);
    return ok && written;
}
