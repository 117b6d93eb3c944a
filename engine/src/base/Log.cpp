/*
 * Formats log lines and passes them to stderr and to the registered sinks, and reports missing
 * assets to one handler. The settings sit in a single LogState behind a mutex. Sinks and the
 * handler are copied under the lock and called after it is released, so they may log or change the
 * settings themselves.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::map<int, LogSink> sinks;
    int nextHandle = 1;
    bool toStderr = true;
    MissingAssetHandler missingAsset;
};

LogState& state()
{
    static LogState s;
    return s;
}

} // namespace

void log(const char* format, ...)
{
    // Longer lines are cut at 16383 characters plus the ending zero.
    char buffer[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const std::string line(buffer);

    LogState& s = state();
    std::map<int, LogSink> sinks;
    bool toStderr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A sink removed by another thread after this copy can still receive this line.
        sinks = s.sinks;
        toStderr = s.toStderr;
    }
    if (toStderr) {
        fprintf(stderr, "%s\n", line.c_str());
    }
    for (auto& entry : sinks) {
        entry.second(line);
    }
}

int addLogSink(LogSink sink)
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Handles count up from 1 and are not reused, so an old handle cannot remove a newer sink.
    const int handle = s.nextHandle++;
    s.sinks[handle] = std::move(sink);
    return handle;
}

void removeLogSink(int handle)
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sinks.erase(handle);
}

void setLogToStderr(bool enabled)
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.toStderr = enabled;
}

void setMissingAssetHandler(MissingAssetHandler handler)
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.missingAsset = std::move(handler);
}

void reportMissingAsset(const std::string& kind, const std::string& name)
{
    log("%s not found: %s", kind.c_str(), name.c_str());
    MissingAssetHandler handler;
    {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        handler = s.missingAsset;
    }
    if (handler) {
        handler(kind, name);
    }
}

} // namespace engine
