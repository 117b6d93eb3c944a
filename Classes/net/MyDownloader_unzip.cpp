// The unpacking half of MyDownloader: it runs on the worker thread and touches no
// engine object but the log and the thread-safe file helpers.
#include "net/MyDownloader.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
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

struct FileEntry {
    std::string name; // as the archive spells it
    std::string path; // storagePath + name
    unz64_file_pos position;
    uint64_t size; // uncompressed, as the entry's header says
};

// A name that could reach outside the storage directory, however it is resolved.
bool isUnsafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/') {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

enum class Prepared { kReady, kUnsafe, kFailed };

// Makes every directory of `name` up to its last "/" exist under `root`, outer first.
// A level that is a symbolic link makes the entry unsafe: nothing is written through one.
Prepared prepareDirectories(const std::string& root, const std::string& name, bool isDirectoryEntry)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string dir = root + name.substr(0, slash);
        struct stat info;
        if (::lstat(dir.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                return Prepared::kUnsafe;
            }
            if (S_ISDIR(info.st_mode)) {
                continue;
            }
        } else if (errno == ENOENT && ::mkdir(dir.c_str(), 0777) == 0) {
            ::chmod(dir.c_str(), 0777);
            if (!isDirectoryEntry) {
                engine::log("create directory %s", dir.c_str());
            }
            continue;
        }
        engine::log("can not create directory %s", (isDirectoryEntry ? root + name : dir).c_str());
        return Prepared::kFailed;
    }
    return Prepared::kReady;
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

// Writes one entry to its path; false, with a log line, when any part of it fails.
bool extract(unzFile archive, const FileEntry& entry)
{
    unz64_file_pos position = entry.position;
    if (unzGoToFilePos64(archive, &position) != UNZ_OK || unzOpenCurrentFile(archive) != UNZ_OK) {
        engine::log("can not open file %s", entry.name.c_str());
        return false;
    }
    const int fd = ::open(entry.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        engine::log("can not open destination file %s", entry.path.c_str());
        unzCloseCurrentFile(archive);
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
        if (!writeAll(fd, buffer, static_cast<size_t>(read))) {
            engine::log("can not write destination file %s: %s", entry.path.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        written += static_cast<uint64_t>(read);
    }
    if (::close(fd) != 0 && ok) {
        engine::log("can not write destination file %s: %s", entry.path.c_str(), std::strerror(errno));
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
bool extractAll(unzFile archive, const std::string& zip, const std::vector<FileEntry>& files,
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
            if (!extract(handle, files[index])) {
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

    // First the names, in archive order: unsafe ones are dropped and every directory
    // is made, outer first, before any file is written.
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
        Prepared prepared = !whole || isUnsafeName(name) ? Prepared::kUnsafe
                                                         : prepareDirectories(storagePath, name, isDirectory);
        if (prepared == Prepared::kReady && !isDirectory) {
            struct stat existing;
            if (::lstat((storagePath + name).c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
                prepared = Prepared::kUnsafe;
            }
        }
        if (prepared == Prepared::kFailed) {
            ok = false;
            break;
        }
        if (prepared == Prepared::kUnsafe) {
            engine::log("skipping entry %s: it could be written outside %s", name.c_str(),
                        storagePath.c_str());
        } else if (!isDirectory) {
            FileEntry entry{name, storagePath + name, {}, info.uncompressed_size};
            unzGetFilePos64(archive, &entry.position);
            // A later entry of the same name replaces the earlier, as writing in order would.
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

    if (ok) {
        struct stat archiveInfo;
        const uint64_t archiveBytes = ::stat(zip.c_str(), &archiveInfo) == 0 ? archiveInfo.st_size : 0;
        ok = extractAll(archive, zip, entries, archiveBytes);
    }
    unzClose(archive);
    files->removeFile(zip);
    return ok;
}
