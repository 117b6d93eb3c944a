// The engine's one debug log. Every line goes to standard error and to every
// registered sink (the test driver reads the log through a sink). Thread-safe:
// workers may log, and sinks are called on the logging thread.
#pragma once

#include <functional>
#include <string>

namespace engine {

using LogSink = std::function<void(const std::string& line)>;

// printf-style; a line longer than 16 KiB is cut.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Returns a handle for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int handle);

// Standard error can be silenced (tests keep their output short); sinks still get every line.
void setLogToStderr(bool enabled);

// Called with (kind, name) whenever the engine is asked for an asset that does not
// exist: a file, a sprite frame, an animation. The strict mode of the test driver
// turns each call into a test failure. One handler; pass nullptr to clear it.
using MissingAssetHandler = std::function<void(const std::string& kind, const std::string& name)>;
void setMissingAssetHandler(MissingAssetHandler handler);
// Logs "<kind> not found: <name>" and tells the handler.
void reportMissingAsset(const std::string& kind, const std::string& name);

} // namespace engine
