/*
 * Turns each sound request into a call of one method on the host activity, made by a lambda handed
 * to callActivity. Requests with a result start from a failure value, which the lambda replaces
 * only after Java returned without an exception. No state is kept here: the id passed to play is
 * what later calls use to name the sound.
 */
#include "JniAudioHost.h"

#include "JniSupport.h"

namespace {

// Fits only methods of signature (I)V, as CallVoidMethod does not check its arguments; setVolume
// also passes a float, so it makes its own call.
void callWithId(const HostMethod& method, int id)
{
    callActivity(method, [id](JNIEnv* env, jobject activity, jmethodID call) {
        env->CallVoidMethod(activity, call, static_cast<jint>(id));
        return true;
    });
}

} // namespace

bool JniAudioHost::play(int id, engine::AudioPlayer player, const std::string& file, bool loop, float volume)
{
    // The audio engine's sounds are effects to the host: short, many at once.
    const HostMethod& method =
        player == engine::AudioPlayer::Music ? HostActivity::kPlayMusic : HostActivity::kPlayEffect;
    bool accepted = false;
    callActivity(method, [&](JNIEnv* env, jobject activity, jmethodID call) {
        const LocalRef<jstring> name(env, newJavaString(env, file));
        if (!name) {
            return false;
        }
        const jboolean answer =
            env->CallBooleanMethod(activity, call, static_cast<jint>(id), name.get(),
                                   loop ? JNI_TRUE : JNI_FALSE, static_cast<jfloat>(volume));
        // After a throw the returned value is undefined, so the exception check comes first.
        accepted = !env->ExceptionCheck() && answer != JNI_FALSE;
        return true;
    });
    return accepted;
}

void JniAudioHost::pause(int id)
{
    callWithId(HostActivity::kPauseSound, id);
}

void JniAudioHost::resume(int id)
{
    callWithId(HostActivity::kResumeSound, id);
}

void JniAudioHost::stop(int id)
{
    callWithId(HostActivity::kStopSound, id);
}

void JniAudioHost::setVolume(int id, float volume)
{
    callActivity(HostActivity::kSetSoundVolume, [&](JNIEnv* env, jobject activity, jmethodID call) {
        env->CallVoidMethod(activity, call, static_cast<jint>(id), static_cast<jfloat>(volume));
        return true;
    });
}

double JniAudioHost::duration(const std::string& file)
{
    // Stays -1 if the name string cannot be made or the call throws, which keeps failure distinct
    // from a length of 0.
    double seconds = -1.0;
    callActivity(HostActivity::kSoundDuration, [&](JNIEnv* env, jobject activity, jmethodID call) {
        const LocalRef<jstring> name(env, newJavaString(env, file));
        if (!name) {
            return false;
        }
        const jfloat answer = env->CallFloatMethod(activity, call, name.get());
        if (!env->ExceptionCheck()) {
            seconds = answer;
        }
        return true;
    });
    return seconds;
}
