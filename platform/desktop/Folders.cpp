/*
 * Works out the asset and writable folders and hands both to the engine's FileUtils. setUp has to
 * run before hasFirstAssets, which finds its files through the search path installed there and
 * quotes the stored asset folder in its message. Folder strings carry a trailing slash because
 * file names are appended to them directly. A failure that ends the run returns false with a
 * message, while an unwritable folder only fills writeProblem and setUp still succeeds.
 */
#include "desktop/Folders.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/store/UserDefault.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <unistd.h>

namespace desktop {
namespace {

namespace fs = std::filesystem;

// What every start opens, whichever scene comes first: the consent's panel, the
// title's sheet and the font of both. A folder without them is not the game's pack
// (an empty folder, or a folder above or beside it).
constexpr const char* kFirstAssets[] = {
    "common/img/popup/privacy/popup.png",
    "main_img.plist",
    "common/font/wesoka.ttf",
};

std::string withSlash(std::string path)
{
    // An empty path stays empty; a slash added to it would name the root folder.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// The generated pack, where the build puts it: build/assets/ next to build/platform/desktop/story.
std::string defaultAssetFolder()
{
    std::error_code error;
    // The link names the running program whatever the working directory is. For
    // /w/build/platform/desktop/story the result is /w/build/assets/.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return "assets/";
    }
    return withSlash((program.parent_path() / ".." / ".." / "assets").lexically_normal().string());
}

// A variable counts only when it holds an absolute path; unset, empty or relative values fall
// through to the next choice. HOME=/home/u alone gives /home/u/.local/share/storygame/.
std::string defaultWritableFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return withSlash(dataHome) + "storygame/";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return withSlash(home) + ".local/share/storygame/";
    }
    // The user id in the name keeps users of the shared /tmp apart.
    return "/tmp/storygame-" + std::to_string(getuid()) + "/";
}

bool isDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Making a file is the one sure test: permissions, ACLs and read-only mounts all
// count, and root passes where it may. Empty when it worked.
std::string cannotMakeFilesIn(const std::string& folder)
{
    // The name is appended as it is, so the folder must end in a slash. mkstemp overwrites the X's
    // in place, and the unlink needs that final name.
    std::string probe = folder + ".story-write-check-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

} // namespace

// Relative folders are taken from the working directory now, whatever changes it later.
std::string absoluteFolder(const std::string& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return withSlash(error ? path : absolute.lexically_normal().string());
}

ScratchFolder::~ScratchFolder()
{
    if (!_path.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
}

bool ScratchFolder::make(const std::string& prefix, std::string* error)
{
    std::error_code tempError;
    const fs::path temp = fs::temp_directory_path(tempError);
    std::string pattern = ((tempError ? fs::path("/tmp") : temp) / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a folder of its own in " + pattern + ": " + std::strerror(errno);
        return false;
    }
    // Set only once the folder exists, so the destructor removes nothing that make did not create.
    _path = pattern + "/";
    return true;
}

bool Folders::setUp(const Options& options, std::string* error)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!options.assets.empty()) {
        assets = absoluteFolder(options.assets);
        if (!isDirectory(assets)) {
            *error = "the asset folder '" + assets + "' does not exist";
            return false;
        }
    } else {
        // The default folder is not checked here; when it is absent, hasFirstAssets reports the
        // files as missing.
        assets = defaultAssetFolder();
    }
    files->setSearchPaths({assets});

    // A writable folder given in the options wins even in an autoplayed run.
    if (options.writable.empty() && options.autoplay) {
        if (!autoplayFolder.make("storygame-autoplay-", error)) {
            return false;
        }
        writable = autoplayFolder.path();
    } else {
        writable = options.writable.empty() ? defaultWritableFolder() : absoluteFolder(options.writable);
    }
    std::string reason;
    // Only a folder the options asked for makes this fatal. A default one leaves a reason, and the
    // run goes on.
    if (!files->createDirectory(writable)) {
        if (!options.writable.empty()) {
            *error = "cannot create the writable folder '" + writable + "'";
            return false;
        }
        reason = "it cannot be created";
    } else {
        reason = cannotMakeFilesIn(writable);
    }
    // Set even when the folder cannot be written, so settings already stored there can still be
    // read.
    files->setWritablePath(writable);
    if (!reason.empty()) {
        std::error_code ignored;
        const bool storeThere = fs::exists(writable + engine::UserDefault::kFileName, ignored);
        writeProblem = "the writable folder '" + writable + "' cannot be written (" + reason + "): " +
                       (storeThere ? "the settings there are read, but changes will not be kept"
                                   : "settings and downloads will not be kept");
    }
    return true;
}

std::vector<std::string> Folders::firstAssets()
{
    return std::vector<std::string>(std::begin(kFirstAssets), std::end(kFirstAssets));
}

bool Folders::hasFirstAssets(std::string* error) const
{
    // Gathers the names before failing, so one message lists them all, separated by commas.
    std::string missing;
    for (const char* name : kFirstAssets) {
        if (!engine::FileUtils::getInstance()->isFileExist(name)) {
            missing += std::string(missing.empty() ? "" : ", ") + name;
        }
    }
    if (missing.empty()) {
        return true;
    }
    *error = "the asset folder '" + assets + "' was read, but the game's first assets are not there (" +
             missing +
             "); give --assets the game's asset pack (the build makes one with its 'assets' target)";
    return false;
}

} // namespace desktop
