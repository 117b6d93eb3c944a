// A settings write as the game makes it (one key changed, then flush) against the
// cheapest durable way to replace a small file with the same bytes: write a temporary
// file, fsync it, rename it over the old one, fsync the directory. The store should
// cost at most twice the bare write. Both run in the same temporary directory
// ($TMPDIR or /tmp), so they see the same file system.
#include "engine/base/FileUtils.h"
#include "engine/store/UserDefault.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kChangedKey = "interval_popup_time";

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "userdefault-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            _path = pattern;
        }
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

// The bytes the store is asked to keep: the key and the value's exact decimal form.
std::string recordFor(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return std::string(kChangedKey) + "=" + text + "\n";
}

void BM_UserDefaultSetFloatAndFlush(benchmark::State& state)
{
    TempDir dir;
    engine::FileUtils::getInstance()->setWritablePath(dir.path().string());
    engine::UserDefault::destroyInstance();
    engine::UserDefault* store = engine::UserDefault::getInstance();
    if (!store->isAvailable()) {
        state.SkipWithError("store unavailable");
        return;
    }
    // The keys a running game holds, so the changed row sits among its neighbours.
    store->setIntegerForKey("is_korean", 1);
    store->setBoolForKey("isCheckPrivacy", true);
    store->setBoolForKey("isBackSound", true);
    store->setIntegerForKey("popup_index", 0);
    store->setFloatForKey("popup_setting_time", 1.6e12f);
    store->setStringForKey("current_ssl_version", "3");
    store->flush();

    float value = 1.6e12f;
    for (auto _ : state) {
        value = std::nextafter(value, 2e12f);
        store->setFloatForKey(kChangedKey, value);
        if (!store->flush()) {
            state.SkipWithError("flush failed");
            break;
        }
    }
    engine::UserDefault::destroyInstance();
}
BENCHMARK(BM_UserDefaultSetFloatAndFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareFileWriteFsyncRename(benchmark::State& state)
{
    TempDir dir;
    const std::string target = (dir.path() / "settings").string();
    const std::string temporary = target + ".tmp";
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0) {
        state.SkipWithError("cannot open the directory");
        return;
    }
    float value = 1.6e12f;
    for (auto _ : state) {
        value = std::nextafter(value, 2e12f);
        const std::string bytes = recordFor(value);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 &&
                        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                        ::fsync(fd) == 0 && ::close(fd) == 0 &&
                        std::rename(temporary.c_str(), target.c_str()) == 0 && ::fsync(dirFd) == 0;
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(dirFd);
}
BENCHMARK(BM_BareFileWriteFsyncRename)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
