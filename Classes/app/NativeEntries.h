// What the host calls into the library (through JNI on Android, directly on the
// desktop). The host must call them on the engine's main thread.
#pragma once

// The intro video has ended or was closed: the engine resumes and the latest game
// scene marks the video ended and starts.
void nativeCppEndVideo();
// The host activity resumed: a live title scene shows its next event popup.
void nativeOnResumeCallback();
