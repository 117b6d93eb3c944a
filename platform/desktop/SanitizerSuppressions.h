// Leaks the leak checker must not count against a program that opens windows: include
// this in exactly one source file of the program (the one with main).
//
// On X11, SDL's video start looks for an input method over D-Bus; where no session
// bus answers (CI, a bare X server), libdbus keeps the buffer of its failed attempt
// until the process ends. Only libdbus is named, so a leak of ours still shows.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif
