/*
 * Gives a fuzz process its own temporary folder, removed at normal exit, and a way to abort with a
 * message.
 */
#include "FuzzSupport.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/store/UserDefault.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzing {
namespace {

std::string g_folder;

void removeFolder()
{
    // The store goes first, so that it is not still using files in the folder being deleted.
    engine::UserDefault::destroyInstance();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

} // namespace

std::string prepareWritableFolder(const char* name)
{
    engine::setLogToStderr(false);
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place and needs them last, so the slash is added
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        fail("cannot create a writable folder");
    }
    g_folder = pattern + "/";
    engine::FileUtils::getInstance()->setWritablePath(g_folder);
    std::atexit(removeFolder);
    return g_folder;
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", message.c_str());
    std::abort();
}

} // namespace fuzzing
