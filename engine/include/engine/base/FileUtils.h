// File access for the engine and the game: the asset search paths, the writable
// directory, and whole-file reads. Relative names are looked up in the search paths
// in order, through the installed asset source (a folder unless the host installed
// its own, see FileSource.h); absolute paths are used as they are, on the file system.
// Failures return an empty result and log one line naming the file and the reason.
// Main thread, except the plain filesystem helpers (exists, read, remove,
// createDirectory) which are thread-safe while the folder source is installed.
#pragma once

#include "engine/base/FileSource.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    // Replaces the asset source; null goes back to the folder source. Not while a
    // read is under way on another thread.
    void setAssetSource(std::unique_ptr<FileSource> source);
    const FileSource& assetSource() const { return *_assetSource; }

    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

    // The full path of an existing file or directory, or "" when no search path holds it.
    std::string fullPathForFilename(const std::string& name) const;
    // Where a name written inside an asset (a sheet's texture, an atlas page) points:
    // `name` taken relative to the folder of the asset at `assetFullPath`, "." and ".."
    // worked out by name, kept inside the search path that holds the asset (or, for an
    // asset outside every search path, inside its own folder). "" when the name is
    // absolute or climbs out; a file need not exist there.
    std::string fullPathBeside(const std::string& assetFullPath, const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    bool isDirectoryExist(const std::string& path) const;

    // Whole-file reads; empty (and one log line) when the file is missing or unreadable.
    std::string getStringFromFile(const std::string& name) const;
    std::vector<unsigned char> getDataFromFile(const std::string& name) const;
    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;

    // The directory for the app's own files; always ends in "/" and exists once asked for.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

    bool removeFile(const std::string& fullPath) const;
    // Creates the directory and any missing parents; true when it exists afterwards.
    bool createDirectory(const std::string& fullPath) const;
    bool renameFile(const std::string& from, const std::string& to) const;

    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

private:
    FileUtils();
    // Who answers for `fullPath`, a name this class has built or been given.
    const FileSource& sourceFor(const std::string& fullPath) const;

    std::unique_ptr<FileSource> _assetSource;
    DirectoryFileSource _fileSystem;
    std::vector<std::string> _searchPaths;
    std::string _writablePath;
};

} // namespace engine
