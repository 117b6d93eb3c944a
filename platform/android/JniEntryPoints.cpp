// What the Java side calls: JNI_OnLoad when the host activity loads the library, and
// the natives of the host activity class. The natives run on the thread the host calls
// them on, which must be the engine's main thread; they may be declared static or not
// in Java (the second argument is the class or the activity, and is not used).
#include "HostActivity.h"
#include "JniHostBridge.h"

#include "app/HostBridge.h"
#include "app/NativeEntries.h"

#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    JniHostBridge::setJavaVM(vm);
    HostBridge::install(&JniHostBridge::instance());
    return JniHostBridge::kJniVersion;
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeCppEndVideo)(JNIEnv*, jobject)
{
    nativeCppEndVideo();
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnResumeCallback)(JNIEnv*, jobject)
{
    nativeOnResumeCallback();
}

} // extern "C"
