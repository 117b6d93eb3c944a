// The Java side the library is built for: the host activity class, the static method
// that hands out the activity object, the activity's service methods beside those of
// the host-bridge table, and the names under which the host's natives are exported.
// The class name lives here once; the exported native names below (and the export
// list, storygame_jni.map) spell the same class in JNI's mangled form and must change
// with it.
#pragma once

// An instance method of the activity, by its name and exact JNI signature.
struct HostMethod {
    const char* name;
    const char* signature;
};

namespace HostActivity {

// In JNI's form: the package with slashes. In Java: org.storygame.app.StoryActivity.
constexpr const char* kClass = "org/storygame/app/StoryActivity";
// `public static Object cppCall_logsth()`: the running activity, or null.
constexpr const char* kActivityGetter = "cppCall_logsth";
constexpr const char* kActivityGetterSignature = "()Ljava/lang/Object;";

// The phone's services: the writable folder, the package assets and the sound.
constexpr HostMethod kWritablePath = {"getWritablePathJni", "()Ljava/lang/String;"};
constexpr HostMethod kAssetKind = {"assetKindJni", "(Ljava/lang/String;)I"};
constexpr HostMethod kReadAsset = {"readAssetJni", "(Ljava/lang/String;)[B"};
constexpr HostMethod kPlayMusic = {"playMusicJni", "(ILjava/lang/String;ZF)Z"};
constexpr HostMethod kPlayEffect = {"playEffectJni", "(ILjava/lang/String;ZF)Z"};
constexpr HostMethod kPauseSound = {"pauseSoundJni", "(I)V"};
constexpr HostMethod kResumeSound = {"resumeSoundJni", "(I)V"};
constexpr HostMethod kStopSound = {"stopSoundJni", "(I)V"};
constexpr HostMethod kSetSoundVolume = {"setSoundVolumeJni", "(IF)V"};
constexpr HostMethod kSoundDuration = {"soundDurationJni", "(Ljava/lang/String;)F"};
// The game is quitting and the process ends as soon as this returns.
constexpr HostMethod kFinishActivity = {"finishActivityJni", "()V"};

// Every service above: JNI_OnLoad resolves them with the host-bridge table's methods.
constexpr HostMethod kServices[] = {kWritablePath,   kAssetKind,     kReadAsset,     kPlayMusic,
                                    kPlayEffect,     kPauseSound,    kResumeSound,   kStopSound,
                                    kSetSoundVolume, kSoundDuration, kFinishActivity};

} // namespace HostActivity

// The exported symbol of a native method `name` of that class.
#define STORY_HOST_ACTIVITY_NATIVE(name) Java_org_storygame_app_StoryActivity_##name
