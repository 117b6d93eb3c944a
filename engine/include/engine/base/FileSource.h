// Where the asset files come from: a folder on the desktop, the app package's assets
// on a phone (asked of the host activity). FileUtils asks it about every relative
// name, after putting a search path in front (on a phone the search path is "" and
// the names are the package's asset names, "sound/ui_base_4.mp3"); an absolute path
// (the writable folder, downloads, a desktop's asset folder) is always read from the
// file system.
//
// A source answers "no" for anything it cannot find or read and says why in one log
// line only from `read`; `kind` logs nothing, since a lookup that misses is ordinary.
// The installed source is owned by FileUtils. Called on the main thread, except
// DirectoryFileSource, which is thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class FileSource {
public:
    enum class Kind { Missing, File, Directory };

    virtual ~FileSource() = default;

    virtual Kind kind(const std::string& name) const = 0;
    // The whole file into `out`; false (and `out` empty) when it is missing or unreadable.
    virtual bool read(const std::string& name, std::vector<unsigned char>* out) const = 0;
};

// Names are paths of the file system, relative ones from the working directory.
class DirectoryFileSource : public FileSource {
public:
    Kind kind(const std::string& name) const override;
    bool read(const std::string& name, std::vector<unsigned char>* out) const override;
};

} // namespace engine
