// What every fuzz target needs before its first input: a quiet log and a writable
// folder of its own (removed at exit) holding the settings store.
#pragma once

#include <string>

namespace fuzzing {

// Creates the folder, makes it the engine's writable path; returns it (ending in "/").
std::string prepareWritableFolder(const char* name);

// Stops the process with a message when a property of the code does not hold.
[[noreturn]] void fail(const std::string& message);

} // namespace fuzzing
