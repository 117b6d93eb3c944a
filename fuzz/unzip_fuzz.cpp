// The certificate bundle unpacker on arbitrary archives: it must never crash, and
// nothing may appear outside its storage folder.
#include "FuzzSupport.h"

#include "net/MyDownloader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path g_sandbox;
std::string g_storage;
// Never destroyed: the engine's transfer workers are gone by the time globals are.
MyDownloader* g_downloader = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_sandbox = fuzzing::prepareWritableFolder("fuzz-unzip");
    g_storage = (g_sandbox / "store").string() + "/";
    g_downloader = new MyDownloader("http://127.0.0.1/fuzz.zip", g_storage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ignored;
    fs::create_directories(g_storage, ignored);
    std::ofstream(g_storage + "fuzz.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    g_downloader->uncompress("fuzz.zip");

    if (fs::exists(g_storage + "fuzz.zip")) {
        fuzzing::fail("the archive was not deleted");
    }
    // The sandbox holds the settings store and the storage folder, nothing else.
    for (const fs::directory_entry& entry : fs::directory_iterator(g_sandbox)) {
        const std::string name = entry.path().filename().string();
        if (name != "store" && name.rfind("UserDefault.sqlite", 0) != 0) {
            fuzzing::fail("written outside the storage folder: " + entry.path().string());
        }
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(g_storage)) {
        if (entry.is_symlink()) {
            fuzzing::fail("a symbolic link was made: " + entry.path().string());
        }
    }
    fs::remove_all(g_storage, ignored);
    return 0;
}
