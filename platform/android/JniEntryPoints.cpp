// What the Java side calls: JNI_OnLoad when the host activity loads the library, and
// the natives of the host activity class. The natives run on the thread the host calls
// them on, which must be the engine's main thread (the GL view's thread); they may be
// declared static or not in Java (the second argument is the class or the activity,
// and is not used). platform/android/README.md lists them with their Java signatures.
#include "GameView.h"
#include "HostActivity.h"
#include "JniHostBridge.h"

#include "app/HostBridge.h"
#include "app/NativeEntries.h"

#include "engine/base/Log.h"

#include <jni.h>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

#include <algorithm>
#include <vector>

namespace {

// One call's pointers: as many as the shortest of the three arrays holds.
void deliverTouches(JNIEnv* env, engine::EventTouch::EventCode code, jintArray ids, jfloatArray xs,
                    jfloatArray ys)
{
    if (!ids || !xs || !ys) {
        return;
    }
    const jsize count =
        std::min({env->GetArrayLength(ids), env->GetArrayLength(xs), env->GetArrayLength(ys)});
    if (count <= 0) {
        return;
    }
    std::vector<jint> pointerIds(static_cast<size_t>(count));
    std::vector<jfloat> pointerX(static_cast<size_t>(count));
    std::vector<jfloat> pointerY(static_cast<size_t>(count));
    env->GetIntArrayRegion(ids, 0, count, pointerIds.data());
    env->GetFloatArrayRegion(xs, 0, count, pointerX.data());
    env->GetFloatArrayRegion(ys, 0, count, pointerY.data());
    static_assert(sizeof(jint) == sizeof(int) && sizeof(jfloat) == sizeof(float),
                  "JNI's int and float are ours");
    GameView::instance().touches(code, pointerIds.data(), pointerX.data(), pointerY.data(), count);
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
#if defined(__ANDROID__)
    // A phone's standard error goes nowhere; the debug log goes to logcat.
    engine::addLogSink(
        [](const std::string& line) { __android_log_write(ANDROID_LOG_DEBUG, "storygame", line.c_str()); });
#endif
    JniHostBridge::setJavaVM(vm);
    // The only moment the app's class loader answers a lookup by name on every VM: from
    // here on the library works with what it found now, whatever thread it is on.
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JniHostBridge::kJniVersion) != JNI_OK) {
        return JNI_ERR;
    }
    JniHostBridge::resolveHost(env);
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

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnSurfaceCreated)(JNIEnv*, jobject)
{
    GameView::instance().surfaceCreated();
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnSurfaceChanged)(JNIEnv*, jobject, jint width,
                                                                          jint height)
{
    GameView::instance().surfaceChanged(width, height);
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnDrawFrame)(JNIEnv*, jobject, jlong nanoTime)
{
    GameView::instance().drawFrame(nanoTime);
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesBegin)(JNIEnv* env, jobject, jintArray ids,
                                                                        jfloatArray xs, jfloatArray ys)
{
    deliverTouches(env, engine::EventTouch::EventCode::BEGAN, ids, xs, ys);
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesMove)(JNIEnv* env, jobject, jintArray ids,
                                                                       jfloatArray xs, jfloatArray ys)
{
    deliverTouches(env, engine::EventTouch::EventCode::MOVED, ids, xs, ys);
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesEnd)(JNIEnv* env, jobject, jintArray ids,
                                                                      jfloatArray xs, jfloatArray ys)
{
    deliverTouches(env, engine::EventTouch::EventCode::ENDED, ids, xs, ys);
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnTouchesCancel)(JNIEnv* env, jobject, jintArray ids,
                                                                         jfloatArray xs, jfloatArray ys)
{
    deliverTouches(env, engine::EventTouch::EventCode::CANCELLED, ids, xs, ys);
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnKeyBack)(JNIEnv*, jobject)
{
    GameView::instance().backKey();
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnPause)(JNIEnv*, jobject)
{
    GameView::instance().pause();
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnResume)(JNIEnv*, jobject)
{
    GameView::instance().resume();
}

JNIEXPORT void JNICALL STORY_HOST_ACTIVITY_NATIVE(nativeOnSoundFinished)(JNIEnv*, jobject, jint id)
{
    GameView::instance().soundFinished(id);
}

} // extern "C"
