/*
 * Turns each sound request into one call on the running host activity. A request picks a Java name
 * and signature from the constants below, and `callActivity` looks the method up and runs the
 * lambda that makes the call. Nothing is kept between requests. Answers come back through captured
 * variables preset to the failure value, so a failed lookup or a Java exception leaves `play`
 * refusing and `duration` negative.
 */
#include "JniAudioHost.h"

#include "JniSupport.h"

namespace {

// The host's sound methods, as the activity declares them.
struct SoundMethod {
    const char* name;
    const char* signature;
};
constexpr SoundMethod kPlayMusic = {"playMusicJni", "(ILjava/lang/String;ZF)Z"};
constexpr SoundMethod kPlayEffect = {"playEffectJni", "(ILjava/lang/String;ZF)Z"};
constexpr SoundMethod kPause = {"pauseSoundJni", "(I)V"};
constexpr SoundMethod kResume = {"resumeSoundJni", "(I)V"};
constexpr SoundMethod kStop = {"stopSoundJni", "(I)V"};
constexpr SoundMethod kSetVolume = {"setSoundVolumeJni", "(IF)V"};
constexpr SoundMethod kDuration = {"soundDurationJni", "(Ljava/lang/String;)F"};

// For the methods whose signature is (I)V: JNI does not check the arguments against it.
void callWithId(const SoundMethod& method, int id)
{
    callActivity(method.name, method.signature, [id](JNIEnv* env, jobject activity, jmethodID call) {
        env->CallVoidMethod(activity, call, static_cast<jint>(id));
        return true;
    });
}

} // namespace

bool JniAudioHost::play(int id, engine::AudioPlayer player, const std::string& file, bool loop, float volume)
{
    // The audio engine's sounds are effects to the host: short, many at once.
    const SoundMethod& method = player == engine::AudioPlayer::Music ? kPlayMusic : kPlayEffect;
    bool accepted = false;
    callActivity(method.name, method.signature, [&](JNIEnv* env, jobject activity, jmethodID call) {
        const LocalRef<jstring> name(env, newJavaString(env, file));
        // A null string means nothing can be passed on; the activity is not called and the sound
        // counts as refused.
        if (!name) {
            return false;
        }
        const jboolean answer =
            env->CallBooleanMethod(activity, call, static_cast<jint>(id), name.get(),
                                   loop ? JNI_TRUE : JNI_FALSE, static_cast<jfloat>(volume));
        // After a Java exception the returned value means nothing, so the exception is checked
        // first. It stays pending for `callActivity` to log and clear.
        accepted = !env->ExceptionCheck() && answer != JNI_FALSE;
        return true;
    });
    return accepted;
}

void JniAudioHost::pause(int id)
{
    callWithId(kPause, id);
}

void JniAudioHost::resume(int id)
{
    callWithId(kResume, id);
}

void JniAudioHost::stop(int id)
{
    callWithId(kStop, id);
}

void JniAudioHost::setVolume(int id, float volume)
{
    callActivity(kSetVolume.name, kSetVolume.signature, [&](JNIEnv* env, jobject activity, jmethodID call) {
        env->CallVoidMethod(activity, call, static_cast<jint>(id), static_cast<jfloat>(volume));
        return true;
    });
}

double JniAudioHost::duration(const std::string& file)
{
    // Stays negative without an answer, which keeps that apart from a host that reports 0 seconds.
    double seconds = -1.0;
    callActivity(kDuration.name, kDuration.signature, [&](JNIEnv* env, jobject activity, jmethodID call) {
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
