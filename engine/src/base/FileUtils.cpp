/*
 * Turns names into paths and reads, writes and manages files. A relative name is tried against the
 * search paths in order, and the form of the resulting path picks its source: absolute paths go to
 * the file system, others to the replaceable asset source. Reading by name resolves first, while
 * writing, renaming, removing and creating directories take the path as given. Failures of these
 * operations are logged and returned as false or as empty data, not thrown.
 */
#include "engine/base/FileUtils.h"

#include "engine/base/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <vector>

namespace engine {
namespace {

// stat follows links, so a link counts as what it points to. Something that exists but is neither
// a regular file nor a directory, such as a pipe, fails both tests and is Missing to kind().
bool statPath(const std::string& path, bool wantDirectory)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    return wantDirectory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::string withSlash(std::string path)
{
    // An empty path stays empty: a slash added to it would turn "relative to here" into the root
    // directory.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// A variable that is set but empty counts as unset. With XDG_DATA_HOME="/data" the result is
// "/data/storygame/"; with only HOME="/home/u" it is "/home/u/.local/share/storygame/".
std::string defaultWritablePath()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return withSlash(xdg) + "storygame/";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return withSlash(home) + ".local/share/storygame/";
    }
    return "/tmp/storygame/";
}

} // namespace

FileSource::Kind DirectoryFileSource::kind(const std::string& name) const
{
    if (statPath(name, false)) {
        return Kind::File;
    }
    return statPath(name, true) ? Kind::Directory : Kind::Missing;
}

bool DirectoryFileSource::read(const std::string& name, std::vector<unsigned char>* out) const
{
    out->clear();
    // Checked before opening because fopen can succeed on a directory and fail only at the first
    // read.
    if (!statPath(name, false)) {
        log("FileUtils: cannot read '%s': no such file", name.c_str());
        return false;
    }
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        log("FileUtils: cannot read '%s': %s", name.c_str(), std::strerror(errno));
        return false;
    }
    // Sized from the file up front: grown chunk by chunk, a vector ends up to twice
    // the file (a 4.6 MB font held 8 MB). A file that changes meanwhile still reads
    // whole.
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        out->reserve(static_cast<size_t>(info.st_size));
    }
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        out->insert(out->end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
    // broken read, whose partial data is thrown away.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        log("FileUtils: cannot read '%s': read error", name.c_str());
        out->clear();
        return false;
    }
    return true;
}

FileUtils::FileUtils()
    : _assetSource(std::make_unique<DirectoryFileSource>()), _writablePath(defaultWritablePath())
{
}

void FileUtils::setAssetSource(std::unique_ptr<FileSource> source)
{
    // Null brings back the plain directory source, so _assetSource is always set and sourceFor can
    // dereference it unchecked.
    _assetSource = source ? std::move(source) : std::make_unique<DirectoryFileSource>();
}

const FileSource& FileUtils::sourceFor(const std::string& fullPath) const
{
    if (isAbsolutePath(fullPath)) {
        return _fileSystem;
    }
    return *_assetSource;
}

FileUtils* FileUtils::getInstance()
{
    static FileUtils instance;
    return &instance;
}

// Each path gets its trailing slash here, because the lookup simply joins `dir + name`.
void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    _searchPaths.clear();
    for (const auto& p : paths) {
        _searchPaths.push_back(withSlash(p));
    }
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    const std::string p = withSlash(path);
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), p);
    } else {
        _searchPaths.push_back(p);
    }
}

// The first search path that has the name wins: with "res/hd/" before "res/", "a.png" gives
// "res/hd/a.png" if that exists, else "res/a.png". Directories match as well as files. An empty
// result means not found, and nothing is logged.
std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty()) {
        return "";
    }
    if (isAbsolutePath(name)) {
        return _fileSystem.kind(name) != FileSource::Kind::Missing ? name : "";
    }
    for (const auto& dir : _searchPaths) {
        const std::string candidate = dir + name;
        if (sourceFor(candidate).kind(candidate) != FileSource::Kind::Missing) {
            return candidate;
        }
    }
    return "";
}

// Resolves a name relative to the asset that mentions it, without leaving the asset's root. With
// search path "res/", asset "res/ui/menu.plist" and name "../img/a.png", the joined
// "ui/../img/a.png" becomes "res/img/a.png"; "../../a.png" would climb above "res/" and gives "".
// Whether the result exists is not checked.
std::string FileUtils::fullPathBeside(const std::string& assetFullPath, const std::string& name) const
{
    if (name.empty() || isAbsolutePath(name)) {
        return "";
    }
    std::string root;
    for (const auto& dir : _searchPaths) {
        // The longest matching search path is the root: for "res/hd/ui/x.plist", "res/hd/" wins
        // over "res/" whatever their order.
        if (assetFullPath.compare(0, dir.size(), dir) == 0 && dir.size() > root.size()) {
            root = dir;
        }
    }
    // Outside the search paths the asset's own directory is the root, so a ".." that leads out of
    // it is refused.
    if (root.empty()) {
        const size_t slash = assetFullPath.find_last_of('/');
        root = slash == std::string::npos ? std::string() : assetFullPath.substr(0, slash + 1);
    }
    const std::string inner = assetFullPath.substr(root.size());
    const size_t slash = inner.find_last_of('/');
    const std::string joined =
        (slash == std::string::npos ? std::string() : inner.substr(0, slash + 1)) + name;

    // By name, not through the file system: the packaged assets of a phone have no links.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string part = joined.substr(start, end - start);
        // A ".." removes the directory before it and fails when there is none left; empty parts
        // and "." are dropped, so "a//b" and "a/./b" both become "a/b".
        if (part == "..") {
            if (parts.empty()) {
                return "";
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return "";
    }
    std::string path = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        path += (i ? "/" : "") + parts[i];
    }
    return path;
}

bool FileUtils::isFileExist(const std::string& name) const
{
    const std::string full = fullPathForFilename(name);
    return !full.empty() && sourceFor(full).kind(full) == FileSource::Kind::File;
}

bool FileUtils::isDirectoryExist(const std::string& path) const
{
    const std::string full = fullPathForFilename(path);
    return !full.empty() && sourceFor(full).kind(full) == FileSource::Kind::Directory;
}

// A missing file and an empty one both give an empty vector; callers that must tell them apart can
// ask isFileExist.
std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& name) const
{
    std::vector<unsigned char> data;
    const std::string full = fullPathForFilename(name);
    if (full.empty()) {
        log("FileUtils: cannot read '%s': no such file", name.c_str());
        return data;
    }
    sourceFor(full).read(full, &data);
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& name) const
{
    const std::vector<unsigned char> data = getDataFromFile(name);
    return std::string(data.begin(), data.end());
}

// Opening with "wb" empties an existing file at once, so a failed write does not leave the old
// content behind.
bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const
{
    FILE* file = std::fopen(fullPath.c_str(), "wb");
    if (!file) {
        log("FileUtils: cannot write '%s': %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here; the file
    // is closed even after a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        log("FileUtils: cannot write '%s': write error", fullPath.c_str());
    }
    return ok && closed;
}

// Creates the directory on demand. The path is returned even if that fails; the failure is only
// logged.
std::string FileUtils::getWritablePath() const
{
    createDirectory(_writablePath);
    return _writablePath;
}

void FileUtils::setWritablePath(const std::string& path)
{
    _writablePath = withSlash(path);
}

bool FileUtils::removeFile(const std::string& fullPath) const
{
    if (std::remove(fullPath.c_str()) != 0) {
        log("FileUtils: cannot remove '%s': %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Creates the missing parents too, from the left: "/a/b/" tries "/a", then "/a/b". The empty piece
// before the leading slash is skipped.
bool FileUtils::createDirectory(const std::string& fullPath) const
{
    if (fullPath.empty()) {
        return false;
    }
    std::string partial;
    size_t start = 0;
    while (start <= fullPath.size()) {
        size_t slash = fullPath.find('/', start);
        if (slash == std::string::npos) {
            slash = fullPath.size();
        }
        partial = fullPath.substr(0, slash);
        if (!partial.empty() && !statPath(partial, true)) {
            // EEXIST is let through because another process may have made the directory since the
            // check; the test after the loop catches a plain file of that name.
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
                log("FileUtils: cannot create directory '%s': %s", partial.c_str(), std::strerror(errno));
                return false;
            }
        }
        start = slash + 1;
    }
    if (!statPath(fullPath, true)) {
        log("FileUtils: cannot create directory '%s': a file of that name is in the way", fullPath.c_str());
        return false;
    }
    return true;
}

// An existing file at `to` is replaced. Renaming does not copy, so it fails across file systems.
bool FileUtils::renameFile(const std::string& from, const std::string& to) const
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        log("FileUtils: cannot rename '%s' to '%s': %s", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace engine
